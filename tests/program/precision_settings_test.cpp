// "Decode 8-Bits" and "Full Precision": a settings file the program makes (or none) reads
// them at their modern values, 0 and 1; an older file without the keys keeps the first
// behaviour, 1 and 0; a key that is present decides. Accepting the Settings dialog writes
// "Decode 8-Bits" as before.

#include <gtest/gtest.h>

#include <optional>

#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

TEST(PrecisionSettingsTest, ModernFilesOpenEveryFileAtItsWidthAndDecodeNothingTo8Bits)
{
    testing::TempDir dir;
    const struct {
        const char* name;
        std::optional<std::string> text;
        bool decodeTo8Bits;
        bool fullPrecision;
    } cases[] = {
        {"no file", std::nullopt, false, true},
        {"a file this program made", "[Settings]\nModern Defaults=1\n", false, true},
        {"an older file", "[Settings]\nUndo=1\n", true, false},
        {"an older file that says", "[Settings]\nDecode 8-Bits=0\nFull Precision=1\n", false, true},
        {"a new file that says", "[Settings]\nModern Defaults=1\nDecode 8-Bits=1\nFull Precision=0\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".ini");
        if (c.text) testing::writeText(path, *c.text);
        SettingsStore store(path);
        FramePlacement placement;
        AppOptions options;
        double zoom = 0;
        DisplayColours colours;
        loadSettings(store, placement, options, zoom, colours);
        EXPECT_EQ(options.decodeTo8Bits, c.decodeTo8Bits);
        EXPECT_EQ(options.fullPrecision, c.fullPrecision);
    }
}

}  // namespace
}  // namespace sonorell
