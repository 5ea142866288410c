// The real editor on a real X server (xvfb-run): started with a WAVE file on its command
// line, it must show the file's waveform with the column heights the drawing rules give for
// the window's size and the status texts of the sound, and offer the samples on the
// clipboard to other programs (xclip) after Select view and Ctrl+C pressed by xdotool.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/clipboard_image.h"
#include "frame/frame_client.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell::testing {
namespace {

constexpr QRgb kCyan = 0xFF00FFFF;
constexpr QRgb kBlue = 0xFF0000FF;  // a green column under the cyan marker line
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kDarkGreen = 0xFF008000;
constexpr QRgb kBlack = 0xFF000000;

// The frame's place on the screen, from the settings file.
constexpr int kFrameWidth = 1000;
constexpr int kFrameHeight = 700;

std::string hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c & 0xFFFFFFu);
    return text;
}

// The editor's session, written out for bash: start the editor, wait for its window and
// for its status line to show text, take the picture, then zoom 5:1 (View, 5), Select
// view (Edit, v), Ctrl+C and read the clipboard; then Unzoom (View, u), Select view,
// Ctrl+C and read it again.
const char* const kSession = R"SH(#!/bin/bash
set -u
cd "$WORK"
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$WORK/config" TMPDIR="$WORK/tmp"
"$EDITOR" "$WORK/song.wav" >editor.log 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
wid=$(timeout 30 xdotool search --sync --name '^Sonorell v2\.10$' | head -1)
if [ -z "$wid" ]; then echo "the editor's window did not appear" >&2; exit 3; fi
# The status line is painted once the sound window is up: wait for black text in field 0.
ready=no
for i in $(seq 1 80); do
  import -window root shot.png 2>/dev/null
  if [ "$(convert shot.png -crop 48x12+5+$((FRAME_HEIGHT - 34)) +repage -format '%[fx:minima.r]' info: 2>/dev/null)" = "0" ]; then
    ready=yes; break
  fi
  sleep 0.25
done
if [ $ready != yes ]; then echo "the status line never showed text" >&2; exit 4; fi
sleep 1
import -window root shot.png
xdotool windowfocus --sync "$wid"
sleep 0.3
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.3; done; }
keys alt+v 5 alt+e v ctrl+c
sleep 0.5
timeout 10 xclip -selection clipboard -t TARGETS -o >targets.txt
timeout 10 xclip -selection clipboard -t audio/wav -o >zoomed.wav
keys alt+v u alt+e v ctrl+c
sleep 0.5
timeout 10 xclip -selection clipboard -t audio/wav -o >whole.wav
exit 0
)SH";

struct Found {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// The graph: the two long columns that the marker lines invert at the graph's left and
// right edges (cyan over the background, blue over a green column).
Found findGraph(const QImage& shot)
{
    Found g;
    for (int x = 0; x < kFrameWidth; ++x) {
        int run = 0, bestRun = 0, bestEnd = -1;
        for (int y = 40; y < kFrameHeight - 40; ++y) {
            const QRgb px = shot.pixel(x, y);
            run = px == kCyan || px == kBlue ? run + 1 : 0;
            if (run > bestRun) bestRun = run, bestEnd = y;
        }
        if (bestRun < 60) continue;
        if (g.left < 0) {
            g.left = x;
            g.bottom = bestEnd;
            g.top = bestEnd - bestRun + 1;
        }
        g.right = x;
    }
    return g;
}

// Column rows by the drawing rules, averaging on (the default), a 16-bit mono sound whose
// block is the whole sound: [top, bottom] and whether it is drawn in the block's colour.
struct Column {
    int top, bottom;
    bool inside;
};
std::vector<Column> expectedColumns(const std::vector<int32_t>& s, const Found& g)
{
    const int64_t F = static_cast<int64_t>(s.size());
    const int64_t n = F - 1, w = g.right - g.left, step = n / w, rest = n % w;
    const int h = g.bottom - g.top, y0 = (g.top + g.bottom) / 2;
    int64_t k = w, p = 0;
    std::vector<Column> out;
    for (int x = g.left; x <= g.right && p <= n; ++x) {
        int D;
        int a, b;
        if (p + 10 < F) {
            int64_t sum = 0;
            for (int64_t i = p; i < p + 10; ++i) sum += std::abs(s[static_cast<std::size_t>(i)]);
            D = static_cast<int>(sum * h / 655350);
            a = y0 - D;
            b = D == 0 ? y0 + 1 : y0 + D;
        } else {
            D = -(s[static_cast<std::size_t>(p)] * h) / 65535;
            a = y0 - D;
            b = D == 0 ? y0 + 1 : y0 + D;
        }
        out.push_back(a < b ? Column{a, b - 1, p < n} : Column{b + 1, a, p < n});
        k -= rest;
        p += step;
        if (k < 0) ++p, k += w;
    }
    return out;
}

std::vector<uint8_t> dataOf(const std::vector<uint8_t>& wave)
{
    ClipSource source;
    if (!parseClipboardImage(wave, source)) return {};
    const auto begin = wave.begin() + static_cast<std::ptrdiff_t>(source.dataOffset);
    return {begin, begin + static_cast<std::ptrdiff_t>(source.frames * source.frameSize)};
}

TEST(EditorEndToEnd, ShowsTheFileOfItsCommandLineAndOffersItsSamplesToOtherPrograms)
{
    for (const char* tool : {"xvfb-run", "xdotool", "import", "convert", "xclip"})
        ASSERT_TRUE(haveProgram(tool)) << tool << " is missing: the TEST_PACKAGES of tools/packages.sh provide it";

    TempDir dir;
    std::filesystem::create_directories(dir / "config" / "sonorell");
    std::filesystem::create_directories(dir / "tmp");
    writeText(dir / "config" / "sonorell" / "sonorell.ini",
              "[Window]\nMainRect=0,0," + std::to_string(kFrameWidth) + "," + std::to_string(kFrameHeight) + "\n");
    // Two seconds of a tone whose loudness rises and falls, within half of full scale, so
    // that the columns differ from one another and stay clear of the graph's edges.
    std::vector<int32_t> samples(44100);
    Bytes data;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double envelope = 0.1 + 0.9 * std::fabs(std::sin(i * 3.14159265 / 30000.0));
        samples[i] = static_cast<int32_t>(std::lround(16000 * envelope * std::sin(i * 0.07)));
        data.le16(static_cast<uint16_t>(static_cast<int16_t>(samples[i])));
    }
    const std::vector<uint8_t> song = pcmWave(1, 22050, 16, data.data);
    writeFile(dir / "song.wav", song);
    writeText(dir / "session.sh", kSession);

    const std::string command = "cd '" + dir.path().string() + "' && WORK='" + dir.path().string() +
                                "' EDITOR='" SONORELL_EDITOR_BINARY "' FRAME_HEIGHT=" + std::to_string(kFrameHeight) +
                                " timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24' bash session.sh >session.log 2>&1";
    const int exitStatus = runCommand(command);
    ASSERT_EQ(exitStatus, 0) << "the session failed (" << exitStatus << "):\n"
                         << readText(dir / "session.log") << "\neditor:\n"
                         << readText(dir / "editor.log");

    // ---------------------------------------------------------------- the picture
    QImage shot(QString::fromStdString((dir / "shot.png").string()));
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    shot = shot.convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shot.width(), kFrameWidth);
    ASSERT_GE(shot.height(), kFrameHeight);
    const Found g = findGraph(shot);
    ASSERT_GE(g.left, 0) << "no graph with its marker lines on the screen";
    ASSERT_GT(g.right - g.left, 200) << "graph " << g.left << ".." << g.right;
    ASSERT_GT(g.bottom - g.top, 60) << "graph rows " << g.top << ".." << g.bottom;
    const std::vector<Column> columns = expectedColumns(samples, g);
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(g.right - g.left + 1));
    int differences = 0;
    for (int x = g.left; x <= g.right; ++x) {
        const Column& c = columns[static_cast<std::size_t>(x - g.left)];
        const bool marker = x == g.left || x == g.right;
        for (int y = g.top; y <= g.bottom; ++y) {
            QRgb want = y >= c.top && y <= c.bottom ? (c.inside ? kGreen : kDarkGreen) : kBlack;
            if (marker) want = 0xFF000000u | ((want ^ kCyan) & 0xFFFFFFu);
            if (shot.pixel(x, y) != want && ++differences <= 8)
                ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") is " << hex(shot.pixel(x, y)) << ", expected "
                              << hex(want) << " (column " << c.top << ".." << c.bottom << ")";
        }
    }
    EXPECT_EQ(differences, 0) << "graph at " << g.left << "," << g.top << " .. " << g.right << "," << g.bottom;

    // The status area: the same texts painted by the status area offscreen, pixel for pixel.
    const int w = g.right - g.left;
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, "Zoom:  1 : %-8G", 44099.0 / w);
    ui::FrameClient status;
    status.setMinimumSize(0, 0);
    status.resize(kFrameWidth, 300);
    const char* texts[] = {"22050 Hz", "88200 bytes", "2.00s", "Original", "Wave signed 16-bit ",
                           "Mono",     "88200 bytes", "2.00s", zoom};
    for (int i = 0; i < 9; ++i) status.setStatusText(i, texts[i]);
    const QImage expected = status.renderClient().convertToFormat(QImage::Format_RGB32);
    differences = 0;
    int ink = 0;
    for (int row = 1; row <= 38; ++row)
        for (int x = 0; x < kFrameWidth; ++x) {
            const QRgb a = shot.pixel(x, kFrameHeight - row), b = expected.pixel(x, 300 - row);
            ink += a == kBlack;
            if (a != b && ++differences <= 8)
                ADD_FAILURE() << "status pixel (" << x << ", " << kFrameHeight - row << ") is " << hex(a) << ", expected "
                              << hex(b);
        }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(ink, 300) << "the status texts are there";

    // ---------------------------------------------------------------- the clipboard
    const std::string targets = readText(dir / "targets.txt");
    EXPECT_NE(targets.find("audio/wav"), std::string::npos) << targets;
    EXPECT_NE(targets.find("audio/x-wav"), std::string::npos) << targets;
    const std::vector<uint8_t> songData = dataOf(song);
    // Zoom 5:1 showed frames 0 .. w ÷ 5 (b = w × 0.2), which Select view marked.
    const std::size_t zoomedFrames = static_cast<std::size_t>(std::trunc(w * 0.2)) + 1;
    const std::vector<uint8_t> zoomed = dataOf(readFile(dir / "zoomed.wav"));
    ASSERT_EQ(zoomed.size(), 2 * zoomedFrames) << "the zoomed view on the clipboard";
    EXPECT_TRUE(std::equal(zoomed.begin(), zoomed.end(), songData.begin()));
    const std::vector<uint8_t> whole = readFile(dir / "whole.wav");
    ASSERT_FALSE(whole.empty()) << "xclip found no audio/wav";
    EXPECT_EQ(dataOf(whole), songData) << "the whole sound, sample for sample";
    EXPECT_EQ(whole, song) << "the same WAVE image as the file";
}

}  // namespace
}  // namespace sonorell::testing
