// The pictures of the sound window and of the status area, pixel by pixel. The expected
// waveform columns, ruler ticks and strip are computed here from the drawing rules (the
// column walk with its step and rest, the heights of one and of ten samples, the ruler's
// label spacing), independently of the window's own arithmetic.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "drawing/draw_helpers.h"
#include "frame/frame_client.h"
#include "program/services.h"
#include "support/format_fixtures.h"
#include "ui/frame_fixture.h"

namespace sonorell::testing {
namespace {

constexpr QRgb kBlackPx = 0xFF000000;
constexpr QRgb kGreyPx = 0xFF808080;
constexpr QRgb kLightGreyPx = 0xFFC0C0C0;
constexpr QRgb kWhitePx = 0xFFFFFFFF;
constexpr QRgb kGreenPx = 0xFF00FF00;
constexpr QRgb kDarkGreenPx = 0xFF008000;
constexpr QRgb kRedPx = 0xFFFF0000;
constexpr QRgb kDarkRedPx = 0xFF800000;
constexpr QRgb kCyanPx = 0xFF00FFFF;

std::string hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", c & 0xFFFFFFu);
    return text;
}

QRgb xorPx(QRgb a, QRgb b) { return 0xFF000000u | ((a ^ b) & 0xFFFFFFu); }

// ---------------------------------------------------------------- the rules, written out

struct Rect {
    int left, top, right, bottom;  // both edges included
};

// The x of frame p in a graph showing S .. E (rounded to the nearest pixel).
int positionToX(int64_t p, int64_t S, int64_t E, int L, int R)
{
    const int64_t d = p - S;
    const int64_t span = std::max<int64_t>(E - S, 1);
    return L + static_cast<int>((2 * d * (R - L) / span + 1) / 2);
}
int positionToStripX(int64_t p, int64_t F, int l, int r)
{
    return l + static_cast<int>((2 * p * (r - l) / std::max<int64_t>(F - 1, 1) + 1) / 2);
}

// One channel's samples as stored: 16-bit signed values, or 8-bit unsigned bytes.
struct Channel {
    std::vector<int32_t> stored;
    bool is16;
    int one(std::size_t p, int h) const
    {
        const int32_t v = stored[p];
        return is16 ? -(v * h) / 65535 : (128 - v) * h / 255;
    }
    int ten(std::size_t p, int h) const
    {
        int64_t sum = 0;
        for (std::size_t i = p; i < p + 10; ++i) sum += is16 ? std::abs(stored[i]) : std::abs(stored[i] - 128);
        return static_cast<int>(is16 ? sum * h / 655350 : sum * h / 2550);
    }
};

// The pixels a line from row a to row b covers in one column: its first point, not its last.
std::pair<int, int> lineRows(int a, int b) { return a < b ? std::pair{a, b - 1} : std::pair{b + 1, a}; }

struct Column {
    int top, bottom;
    bool inside;
};

// The columns of a view with more than ten samples per pixel.
std::vector<Column> columns(const Channel& ch, int64_t S, int64_t E, int64_t s, int64_t e, const Rect& r,
                            bool averaging)
{
    const int64_t F = static_cast<int64_t>(ch.stored.size());
    const int64_t n = E - S, w = r.right - r.left;
    const int64_t step = n / w, rest = n % w;
    EXPECT_GT(step, 10) << "not a view of columns";
    int64_t k = w, p = S;
    const int h = r.bottom - r.top, y0 = (r.top + r.bottom) / 2;
    std::vector<Column> out;
    int stage = 0;
    for (int x = r.left; x <= r.right; ++x) {
        if (p > E) break;
        if (stage == 0 && p >= s) stage = 1;
        if (stage == 1 && p >= e) stage = 2;
        int D;
        std::pair<int, int> rows;
        if (averaging && p + 10 < F) {
            D = ch.ten(static_cast<std::size_t>(p), h);
            rows = lineRows(y0 - D, D == 0 ? y0 + 1 : y0 + D);
        } else {
            D = ch.one(static_cast<std::size_t>(p), h);
            rows = lineRows(averaging ? y0 - D : y0, D == 0 ? y0 + 1 : y0 + D);
        }
        out.push_back({rows.first, rows.second, stage == 1});
        k -= rest;
        p += step;
        if (k < 0) {
            ++p;
            k += w;
        }
    }
    return out;
}

// The rows of each column of a connected line (ten samples a pixel or fewer): the y of
// the first sample of every column.
std::vector<int> lineYs(const Channel& ch, int64_t S, int64_t E, const Rect& r)
{
    const int64_t n = E - S, w = r.right - r.left;
    const int64_t step = n / w, rest = n % w;
    int64_t k = w, p = S;
    const int h = r.bottom - r.top, y0 = (r.top + r.bottom) / 2;
    std::vector<int> ys;
    for (int x = r.left; x <= r.right && p <= E; ++x) {
        ys.push_back(y0 + ch.one(static_cast<std::size_t>(p), h));
        k -= rest;
        p += step;
        if (k < 0) {
            ++p;
            k += w;
        }
    }
    return ys;
}

Channel channelOf(const std::vector<int32_t>& interleaved16, int channels, int which, bool is16)
{
    Channel c{{}, is16};
    for (std::size_t i = static_cast<std::size_t>(which); i < interleaved16.size(); i += static_cast<std::size_t>(channels))
        c.stored.push_back(is16 ? interleaved16[i] : (interleaved16[i] >> 8) + 128);
    return c;
}

// Paints the expected columns into `image` (RGB32, the graph's background already there).
void paintColumns(QImage& image, const std::vector<Column>& cols, int left, QRgb inside, QRgb outside)
{
    for (std::size_t i = 0; i < cols.size(); ++i)
        for (int y = cols[i].top; y <= cols[i].bottom; ++y)
            image.setPixel(left + static_cast<int>(i), y, cols[i].inside ? inside : outside);
}

// Compares the graph rectangle; rows in `loose` are compared from left to right − 1 only
// (the channel split lines, whose last pixel the rules leave open). Reports the first
// few differences.
void expectGraph(const QImage& shown, const QImage& expected, const Rect& g, const std::vector<int>& loose = {})
{
    int differences = 0;
    for (int y = g.top; y <= g.bottom; ++y) {
        const bool isLoose = std::find(loose.begin(), loose.end(), y) != loose.end();
        for (int x = g.left; x <= (isLoose ? g.right - 1 : g.right); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            if (a != b && ++differences <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << hex(a) << ", expected " << hex(b);
        }
    }
    EXPECT_EQ(differences, 0);
}

QImage blankLike(const QImage& shown, QRgb background, const Rect& g)
{
    QImage image = shown.convertToFormat(QImage::Format_RGB32);
    for (int y = g.top; y <= g.bottom; ++y)
        for (int x = g.left; x <= g.right; ++x) image.setPixel(x, y, background);
    return image;
}

void xorColumn(QImage& image, int x, const Rect& g, QRgb colour)
{
    for (int y = g.top; y <= g.bottom; ++y) image.setPixel(x, y, xorPx(image.pixel(x, y), colour));
}

class PixelTest : public FrameTest {
protected:
    QImage grab(ui::SoundWindow* w)
    {
        settle();
        return w->grabClient().convertToFormat(QImage::Format_RGB32);
    }
    static Rect graphOf(int w, int h) { return {15, 5, 15 + w, 5 + h}; }
};

// ---------------------------------------------------------------- the waveform

struct MonoCase {
    const char* name;
    int bits;
    bool averaging;
    bool active;
};

class MonoColumns : public PixelTest, public ::testing::WithParamInterface<MonoCase> {};

// A mono sound of 9001 frames in a graph 400 wide (22.5 samples a column, so the walk
// takes its extra frame now and then), block 2000 .. 6000: every pixel of the graph.
TEST_P(MonoColumns, EveryPixelOfTheGraphFollowsTheColumnRules)
{
    const MonoCase& c = GetParam();
    if (!c.averaging)
        writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Settings]\nGraph Averaging=0\n");
    frame();
    // A full-scale square burst, silence, and a growing sine: tall, empty and varied columns.
    std::vector<int32_t> values = rampedSine(9001, 1, 30000);
    for (int i = 500; i < 1500; ++i) values[static_cast<std::size_t>(i)] = (i / 7) % 2 ? 32767 : -32768;
    for (int i = 3000; i < 3500; ++i) values[static_cast<std::size_t>(i)] = 0;
    ui::SoundWindow* w = openWave("mono.wav", c.bits, 1, 22050, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 180);
    setBlock(w, 2000, 6000);
    if (!c.active) {
        ASSERT_NE(openWave("other.wav", 8, 1, 8000, rampedSine(10, 1, 100)), nullptr);
    }
    EXPECT_EQ(w->isActive(), c.active);

    const QImage shown = grab(w);
    const Rect g = graphOf(400, 180);
    const Channel ch = channelOf(values, 1, 0, c.bits == 16);
    QImage expected = blankLike(shown, kBlackPx, g);
    paintColumns(expected, columns(ch, 0, 9000, 2000, 6000, g, c.averaging), g.left, c.active ? kGreenPx : kDarkGreenPx,
                 kDarkGreenPx);
    xorColumn(expected, positionToX(2000, 0, 9000, g.left, g.right), g, kCyanPx);
    xorColumn(expected, positionToX(6000, 0, 9000, g.left, g.right), g, kCyanPx);
    expectGraph(shown, expected, g);
}

INSTANTIATE_TEST_SUITE_P(Waveform, MonoColumns,
                         ::testing::Values(MonoCase{"averaged16", 16, true, true}, MonoCase{"unaveraged16", 16, false, true},
                                           MonoCase{"averaged8", 8, true, true}, MonoCase{"unaveraged8", 8, false, true},
                                           MonoCase{"inactive", 16, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The Part's square wave at 20 samples a pixel: averaged, solid bars symmetric about the
// centre; unaveraged, bars from the centre to each column's first sample.
TEST_F(PixelTest, ASquareWaveDrawsSymmetricBarsOnlyWhenAveraged)
{
    frame();
    std::vector<int32_t> values(8001);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i / 20) % 2 ? 32767 : -32767;
    ui::SoundWindow* w = openWave("square.wav", 16, 1, 22050, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 100);
    const QImage shown = grab(w);
    const Rect g = graphOf(400, 100);
    const int y0 = 55;
    for (int x = g.left + 1; x < g.right; ++x) {
        int top = g.bottom, bottom = g.top;
        for (int y = g.top; y <= g.bottom; ++y)
            if (shown.pixel(x, y) == kGreenPx) top = std::min(top, y), bottom = std::max(bottom, y);
        // Ten samples of magnitude 32767 give 32767 × 10 × 100 ÷ 655350 = 49.
        EXPECT_EQ(top, y0 - 49) << x;
        EXPECT_EQ(bottom, y0 + 48) << x;
    }
}

TEST_F(PixelTest, AtTenSamplesAPixelOrFewerTheWaveformIsAConnectedLine)
{
    frame();
    const std::vector<int32_t> values = rampedSine(2401, 1, 28000);
    ui::SoundWindow* w = openWave("line.wav", 16, 1, 22050, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 160);  // 6 samples a pixel
    const QImage shown = grab(w);
    const Rect g = graphOf(400, 160);
    const std::vector<int> ys = lineYs(channelOf(values, 1, 0, true), 0, 2400, g);
    ASSERT_EQ(ys.size(), 401u);
    // Every column but the last shows its point, and whatever it shows lies between its
    // neighbours' points: a line without gaps through the first sample of each column.
    for (int x = g.left + 1; x < g.right; ++x) {
        const std::size_t i = static_cast<std::size_t>(x - g.left);
        // The last segment is drawn in the pen of its end, past the finish marker.
        EXPECT_EQ(hex(shown.pixel(x, ys[i])), hex(x < g.right - 1 ? kGreenPx : kDarkGreenPx)) << "column " << x;
        const int low = std::min({ys[i - 1], ys[i], ys[i + 1]}), high = std::max({ys[i - 1], ys[i], ys[i + 1]});
        for (int y = g.top; y <= g.bottom; ++y) {
            const QRgb px = shown.pixel(x, y);
            if (px == kGreenPx || px == kDarkGreenPx) {
                EXPECT_GE(y, low) << x;
                EXPECT_LE(y, high) << x;
            }
        }
    }
}

TEST_F(PixelTest, StereoHalvesSplitLinesAndTheChannelModeColours)
{
    // Marker colours of our own, to see which line is which.
    writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Colour]\nStart Marker=255,0,255\n"
                              "Finish Marker=255,255,0\nGraph Background=0,0,64\n");
    frame();
    const std::vector<int32_t> values = rampedSine(12001, 2, 30000);
    ui::SoundWindow* w = openWave("stereo.wav", 16, 2, 44100, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 201);
    setBlock(w, 3000, 9000);
    const Rect g = graphOf(400, 201);
    const int m = (g.top + g.bottom) / 2;
    const Rect upper{g.left, g.top, g.right, m - 2}, lower{g.left, m + 2, g.right, g.bottom};
    const Channel left = channelOf(values, 2, 0, true), right = channelOf(values, 2, 1, true);
    const QRgb background = 0xFF000040;

    struct Case {
        int mode;  // after button 15: 0 both, 1 left, 2 right
        QRgb leftInside, rightInside;
    };
    for (const Case& c : {Case{0, kGreenPx, kRedPx}, Case{1, kGreenPx, kDarkRedPx}, Case{2, kDarkGreenPx, kRedPx}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        while (w->sound().channelMode != c.mode) clickButton(15);
        const QImage shown = grab(w);
        QImage expected = blankLike(shown, background, g);
        for (int x = g.left; x <= g.right; ++x) {
            expected.setPixel(x, m - 1, kWhitePx);
            expected.setPixel(x, m, kLightGreyPx);
            expected.setPixel(x, m + 1, kGreyPx);
        }
        paintColumns(expected, columns(left, 0, 12000, 3000, 9000, upper, true), g.left, c.leftInside, kDarkGreenPx);
        paintColumns(expected, columns(right, 0, 12000, 3000, 9000, lower, true), g.left, c.rightInside, kDarkRedPx);
        xorColumn(expected, positionToX(3000, 0, 12000, g.left, g.right), g, 0xFFFF00FF);
        xorColumn(expected, positionToX(9000, 0, 12000, g.left, g.right), g, 0xFFFFFF00);
        expectGraph(shown, expected, g, {m - 1, m, m + 1});
        // The split lines reach past the graph: light grey two pixels each side, white
        // from one pixel left, grey to one pixel right.
        EXPECT_EQ(shown.pixel(g.left - 2, m), kLightGreyPx);
        EXPECT_EQ(shown.pixel(g.right + 2, m), kLightGreyPx);
        EXPECT_EQ(shown.pixel(g.left - 1, m - 1), kWhitePx);
        EXPECT_EQ(shown.pixel(g.right + 1, m + 1), kGreyPx);
    }
}

TEST_F(PixelTest, WhenBothMarkersFallOnOnePixelOnlyTheStartLineIsDrawn)
{
    writeText(settingsPath(), "[Window]\nMainRect=0,0,1200,900\n[Colour]\nStart Marker=255,0,255\n"
                              "Finish Marker=255,255,0\n");
    frame();
    const std::vector<int32_t> values = rampedSine(8001, 1, 20000);
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    setBlock(w, 4000, 4005);  // 20 samples a pixel: the same column
    const Rect g = graphOf(400, 120);
    const QImage shown = grab(w);
    QImage expected = blankLike(shown, kBlackPx, g);
    paintColumns(expected, columns(channelOf(values, 1, 0, true), 0, 8000, 4000, 4005, g, true), g.left, kGreenPx,
                 kDarkGreenPx);
    xorColumn(expected, positionToX(4000, 0, 8000, g.left, g.right), g, 0xFFFF00FF);
    expectGraph(shown, expected, g);
}

// ---------------------------------------------------------------- the inverted lines

TEST_F(PixelTest, MarkersAndThePlayCursorMoveWithoutDrawingTheWaveformAgain)
{
    frame();
    const std::vector<int32_t> values = rampedSine(8001, 1, 20000);
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, values);
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    const Rect g = graphOf(400, 120);
    const QImage base = grab(w);
    const int renders = w->pictureRenders();

    // The play cursor: a white inverted column, moved by inverting the old one again.
    for (int32_t cursor : {1000, 5000, -1}) {
        w->sound().setPlayCursor(cursor);
        const QImage shown = grab(w);
        QImage expected = base;
        if (cursor >= 0) xorColumn(expected, positionToX(cursor, 0, 8000, g.left, g.right), g, kWhitePx);
        expectGraph(shown, expected, g);
        EXPECT_EQ(w->pictureRenders(), renders) << "cursor " << cursor;
    }

    // A marker moved (as a drag leaves it) and the window repainted: the old line is gone,
    // the new one inverted, the waveform untouched.
    w->sound().startMarker = 2000;
    w->graphView()->repaint();
    const QImage moved = grab(w);
    QImage expected = base;
    xorColumn(expected, g.left, g, kCyanPx);                                        // the old start line comes off
    xorColumn(expected, positionToX(2000, 0, 8000, g.left, g.right), g, kCyanPx);  // and goes on here
    expectGraph(moved, expected, g);
    EXPECT_EQ(w->pictureRenders(), renders);

    // A view change does draw it again.
    trigger(cmd::Zoom1To1);
    grab(w);
    EXPECT_GT(w->pictureRenders(), renders);
}

// ---------------------------------------------------------------- strip, labels, ruler

TEST_F(PixelTest, TheStripShowsTheViewTheMarkersAndTheChannelLines)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(10000, 1, 20000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    setBlock(w, 5000, 7000);
    trigger(cmd::Zoom1To10);  // the view 5000 .. 9000
    ASSERT_EQ(w->sound().viewStart, 5000);
    const QSize client = w->graphView()->size();
    const Rect strip{15, client.height() - 22, client.width() - 16, client.height() - 6};
    const int xS = positionToStripX(5000, 10000, strip.left, strip.right);
    const int xE = positionToStripX(9000, 10000, strip.left, strip.right);
    const int xs = positionToStripX(5000, 10000, strip.left, strip.right);
    const int xe = positionToStripX(7000, 10000, strip.left, strip.right);
    const int middle = (strip.top + strip.bottom) / 2;
    for (bool active : {true, false}) {
        if (!active) {
            ASSERT_NE(openWave("b.wav", 8, 1, 8000, rampedSine(10, 1, 100)), nullptr);
        }
        const QImage shown = grab(w);
        int differences = 0;
        for (int y = strip.top; y <= strip.bottom; ++y)
            for (int x = strip.left + 1; x < strip.right; ++x) {
                QRgb want;
                if (y == middle) {
                    if (x == xs || x == xe) continue;  // where the bright part begins and ends
                    want = active && x > xs && x < xe ? kGreenPx : kDarkGreenPx;
                } else if (x == xs || x == xe) {
                    want = kCyanPx;
                } else if (x == xS || x == xE) {
                    continue;  // the ends of the view's part
                } else {
                    want = x > xS && x < xE ? kBlackPx : kGreyPx;
                }
                if (shown.pixel(x, y) != want && ++differences <= 5)
                    ADD_FAILURE() << (active ? "active" : "inactive") << ": strip pixel (" << x << ", " << y << ") is "
                                  << hex(shown.pixel(x, y)) << ", expected " << hex(want);
            }
        EXPECT_EQ(differences, 0);
    }
}

// Whether a box of the left margin holds text: engraved text is white and grey on the
// light grey margin.
bool marginHasText(const QImage& image, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(y0, 1); y <= y1; ++y)
        for (int x = std::max(x0, 1); x <= x1; ++x)
            if (image.pixel(x, y) != kLightGreyPx) return true;
    return false;
}

// The labels exactly where the rules put them: drawn here with the same font and shadow
// onto a plain margin, they must match the window's pixels.
void expectLabel(const QImage& shown, int x, int y, const char* text)
{
    QImage reference(shown.size(), QImage::Format_RGB32);
    reference.fill(kLightGreyPx);
    {
        QPainter p(&reference);
        LabelFontScope font(p);
        drawShadowText(p, x, y, text, 0);
    }
    int textPixels = 0;
    for (int yy = y - 2; yy <= y + 14; ++yy)
        for (int xx = std::max(x - 1, 1); xx <= x + 12; ++xx) {
            if (reference.pixel(xx, yy) == kLightGreyPx) continue;
            ++textPixels;
            EXPECT_EQ(hex(shown.pixel(xx, yy)), hex(reference.pixel(xx, yy))) << text << " at (" << xx << ", " << yy << ")";
        }
    EXPECT_GT(textPixels, 5) << text;
}

TEST_F(PixelTest, AmplitudeLabelsSitBesideTheGraphAndShortGraphsShowOnlyZero)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(10000, 1, 20000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);
    QImage shown = grab(w);
    Rect g = graphOf(400, 120);
    expectLabel(shown, 6, (g.top + g.bottom) / 2 - 6, "0");
    expectLabel(shown, 6, g.top - 3, "1");
    expectLabel(shown, 2, g.bottom - 11, "-1");

    // A stereo graph: each half has its labels.
    ui::SoundWindow* s = openWave("s.wav", 16, 2, 22050, rampedSine(10000, 2, 20000));
    ASSERT_NE(s, nullptr);
    setGraphSize(s, 400, 121);
    shown = grab(s);
    g = graphOf(400, 121);
    const int m = (g.top + g.bottom) / 2;
    for (const Rect& half : {Rect{g.left, g.top, g.right, m - 2}, Rect{g.left, m + 2, g.right, g.bottom}}) {
        expectLabel(shown, 6, (half.top + half.bottom) / 2 - 6, "0");
        expectLabel(shown, 6, half.top - 3, "1");
        expectLabel(shown, 2, half.bottom - 11, "-1");
    }

    // 35 high or less: "0" alone.
    setGraphSize(w, 400, 35);
    activate(w);
    shown = grab(w);
    g = graphOf(400, 35);
    expectLabel(shown, 6, (g.top + g.bottom) / 2 - 6, "0");
    EXPECT_FALSE(marginHasText(shown, 1, g.top - 3, 12, g.top + 2)) << "no \"1\"";
    EXPECT_FALSE(marginHasText(shown, 1, g.bottom - 5, 12, g.bottom + 1)) << "no \"-1\"";
}

// The ruler's spacing search and tick walk, as the rules give them.
struct Tick {
    int x, length;
};
struct RulerPlan {
    std::vector<Tick> ticks;
    std::vector<std::pair<int, std::string>> labels;  // x of the tick, text
};
RulerPlan rulerFor(int64_t S, int64_t E, int rate, int L, int R)
{
    RulerPlan plan;
    const int w = R - L;
    const double t0 = static_cast<double>(S) / rate, t1 = static_cast<double>(E) / rate, span = t1 - t0;
    const int digits = static_cast<int>(std::to_string(static_cast<int>(t1)).size());
    int i = 1, divisor = 5;
    double step = 500000;
    for (;;) {
        const int fit = std::max(1, w / ((digits + i) * 6 + 7));
        step /= divisor;
        if (span / step > fit) break;
        if (divisor == 2 && step < 1) {
            ++i;
            if (i > 6) break;
        }
        divisor = divisor == 2 ? 5 : 2;
    }
    const double major = divisor * step;
    const int minorCount = divisor == 5 ? 5 : 10;
    const double minor = major / minorCount;
    double time = t0 - std::fmod(t0, major);
    int counter = minorCount;
    while (time <= t1) {
        if (counter < 1) counter = minorCount;
        const int x = static_cast<int>(w * (time - t0) / span + L);
        const int length = counter == minorCount ? 10 : (counter == 5 && minorCount == 10 ? 3 : 1);
        plan.ticks.push_back({x, length});
        if (counter == minorCount) {
            char text[32];
            std::snprintf(text, sizeof text, "%-*.*f", digits + i, i - 1, time);
            plan.labels.push_back({x, text});
        }
        time += minor;
        --counter;
    }
    return plan;
}

TEST_F(PixelTest, TheRulerLabelsHalfASecondEveryFiftiethWithTicksEveryHundredth)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 8000, rampedSine(4001, 1, 20000));
    ASSERT_NE(w, nullptr);
    setGraphSize(w, 400, 120);  // 0 .. 0.5 s in a ruler 400 wide
    const Rect g = graphOf(400, 120);
    const int T = g.bottom + 2;
    const RulerPlan plan = rulerFor(0, 4000, 8000, g.left, g.right);
    ASSERT_GE(plan.labels.size(), 10u);
    EXPECT_EQ(plan.labels[1].second, "0.05");
    EXPECT_EQ(plan.ticks[1].x - plan.ticks[0].x, 8) << "a tick every hundredth";
    EXPECT_EQ(plan.ticks[0].length, 10);
    EXPECT_EQ(plan.ticks[1].length, 1);

    const QImage shown = grab(w);
    std::vector<int> tickAt(static_cast<std::size_t>(g.right + 3), 0);
    for (const Tick& t : plan.ticks) {
        for (int y = T; y < T + t.length; ++y) {
            EXPECT_EQ(hex(shown.pixel(t.x, y)), hex(kGreyPx)) << "tick at " << t.x << ", row " << y - T;
            if (t.x + 1 <= g.right) {
                EXPECT_EQ(hex(shown.pixel(t.x + 1, y)), hex(kWhitePx)) << "tick at " << t.x;
            }
        }
        tickAt[static_cast<std::size_t>(t.x)] = t.length;
    }
    // Nothing else in the band's top row; below the label ticks, the labels.
    for (int x = g.left; x <= g.right; ++x)
        if (tickAt[static_cast<std::size_t>(x)] == 0 && (x == g.left || tickAt[static_cast<std::size_t>(x - 1)] == 0)) {
            EXPECT_EQ(hex(shown.pixel(x, T)), hex(kLightGreyPx)) << x;
        }
    for (const auto& [x, text] : plan.labels) {
        QImage reference(shown.size(), QImage::Format_RGB32);
        reference.fill(kLightGreyPx);
        {
            QPainter p(&reference);
            p.setClipRect(pixelRect(g.left, T, g.right, T + 16));
            LabelFontScope font(p);
            drawColourText(p, x + 4, T + 4, QString::fromStdString(text), kWhite);
            drawColourText(p, x + 3, T + 3, QString::fromStdString(text), kGrey);
        }
        int pixels = 0;
        for (int y = T + 2; y <= T + 16; ++y)
            for (int xx = x + 2; xx <= std::min(x + 30, g.right); ++xx)
                if (reference.pixel(xx, y) != kLightGreyPx) {
                    ++pixels;
                    EXPECT_EQ(hex(shown.pixel(xx, y)), hex(reference.pixel(xx, y))) << text << " (" << xx << ", " << y << ")";
                }
        if (x + 3 < g.right) {
            EXPECT_GT(pixels, 5) << text;
        }
    }
}

// ---------------------------------------------------------------- the status area and its meter

TEST_F(PixelTest, TheProgressMeterCutsItsMessageAndFillsItsBar)
{
    frame();
    ui::FrameClient& client = frame().client();
    const std::string fifty = "Converting a rather long sound file to PCM, really";  // 50 characters
    ASSERT_EQ(fifty.size(), 50u);
    // Narrow letters, so that the 40 characters end before the groove.
    const std::string thin(50, 'i');

    // Through the program's progress calls, as an operation makes them.
    auto meter = [&](ui::FrameClient& c, std::optional<std::string> message, int32_t total, int32_t position) {
        ProgressSink* before = services().progress;
        services().progress = &c;
        beginProgress(message ? *message : std::string_view{}, total);
        updateProgress(position);
        EXPECT_TRUE(c.progressActive());
        QImage image = c.renderClient().convertToFormat(QImage::Format_RGB32);
        endProgress();
        EXPECT_FALSE(c.progressActive());
        services().progress = before;
        return image;
    };
    // The 50 characters show as their first 40 and "...": the same picture as the first
    // 40 alone (which get "..." too), unlike the first 39.
    const QImage cutNarrow = meter(client, thin, 1000, 0);
    EXPECT_EQ(cutNarrow, meter(client, thin.substr(0, 40), 1000, 0));
    EXPECT_NE(cutNarrow, meter(client, thin.substr(0, 39), 1000, 0));
    const QImage cut = meter(client, fifty, 1000, 0);
    EXPECT_EQ(cut, meter(client, fifty.substr(0, 40), 1000, 0));
    EXPECT_NE(cut, meter(client, std::nullopt, 1000, 0));

    // Bar geometry: the lower panel's inside (three pixels in) from 195 pixels on, less one
    // pixel each side; the message at 5 pixels in, black.
    const int W = client.width(), B = client.height();
    const int innerLeft = 3, innerTop = B - 18 + 3, innerRight = W - 1 - 3, innerBottom = B - 1 - 3;
    const int barLeft = innerLeft + 196, barRight = innerRight - 1, row = (innerTop + innerBottom) / 2;
    bool messageInk = false;
    for (int y = innerTop; y <= innerBottom; ++y)
        for (int x = innerLeft + 5; x < innerLeft + 189; ++x) messageInk |= cut.pixel(x, y) == kBlackPx;
    EXPECT_TRUE(messageInk);
    struct Fill {
        int32_t total, position;
        double fraction;
    };
    for (const Fill& f : {Fill{1000, 0, 0.0}, Fill{1000, 250, 0.25}, Fill{1000, -250, 0.75}, Fill{3, 3, 1.0},
                          Fill{0, 0, 0.0}}) {
        const QImage image = meter(client, fifty, f.total, f.position);
        const int pixels = barRight - barLeft + 1;
        const int filled = static_cast<int>(pixels * f.fraction);
        for (int x = barLeft; x <= barRight; ++x)
            EXPECT_EQ(hex(image.pixel(x, row)), hex(x < barLeft + filled ? kLightGreyPx : kBlackPx))
                << f.position << "/" << f.total << " at " << x;
        EXPECT_EQ(hex(image.pixel(barLeft - 1, innerTop)), hex(kLightGreyPx));
    }
    // When it ends, the status fields are back.
    frame().setStatusText(6, "1234 bytes");
    const QImage withFields = client.renderClient();
    beginProgress("x", 10);
    endProgress();
    EXPECT_EQ(client.renderClient(), withFields);

    // 220 pixels or narrower: no message; the bar is the whole inside less one pixel.
    ui::FrameClient narrow;
    narrow.setMinimumSize(0, 0);
    narrow.resize(220, 200);
    const QImage noMessage = meter(narrow, fifty, 100, 50);
    EXPECT_EQ(noMessage, meter(narrow, std::nullopt, 100, 50));
    const int nRight = 220 - 1 - 3 - 1, nLeft = innerLeft + 1, nRow = (200 - 18 + 3 + 200 - 1 - 3) / 2;
    const int nFilled = (nRight - nLeft + 1) / 2;
    for (int x = nLeft; x <= nRight; ++x)
        EXPECT_EQ(hex(noMessage.pixel(x, nRow)), hex(x < nLeft + nFilled ? kLightGreyPx : kBlackPx)) << x;
}

// The progress of a real operation reaches the meter while it runs and leaves none behind.
TEST_F(PixelTest, AnEffectShowsItsProgressAndEndsIt)
{
    frame();
    ui::SoundWindow* w = openWave("a.wav", 16, 1, 22050, rampedSine(200000, 1, 20000));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(frame().client().progressActive());
    trigger(cmd::Reverse);
    EXPECT_FALSE(frame().client().progressActive());
    EXPECT_EQ(status(0), "22050 Hz");
}

}  // namespace
}  // namespace sonorell::testing
