#pragma once
// Running the command table's entries from tests, as a front end would.

#include <optional>
#include <string_view>
#include <vector>

#include "commands/command_table.h"

namespace sonorell::testing {

// A clipboard held in memory; empty until something is put on it.
class MemoryClipboard final : public CommandClipboard {
public:
    std::optional<std::vector<uint8_t>> image() override { return held; }
    void setImage(const ByteBlock& image) override { held.emplace(image.data(), image.data() + image.size()); }
    std::optional<std::vector<uint8_t>> held;
};

// The entry with this id or command-line name; fails the test (and gives a harmless
// entry) when there is none.
const CommandInfo& entry(int id);
const CommandInfo& entry(std::string_view cliName);

// Runs the entry through executeCommand with these values.
bool runEntry(const CommandInfo& info, Sound& sound, std::vector<ParamValue> values,
              CommandClipboard* clipboard = nullptr);
inline bool runEntry(int id, Sound& sound, std::vector<ParamValue> values = {},
                     CommandClipboard* clipboard = nullptr)
{
    return runEntry(entry(id), sound, std::move(values), clipboard);
}
inline bool runEntry(std::string_view cliName, Sound& sound, std::vector<ParamValue> values = {},
                     CommandClipboard* clipboard = nullptr)
{
    return runEntry(entry(cliName), sound, std::move(values), clipboard);
}

}  // namespace sonorell::testing
