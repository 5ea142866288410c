/*
 * Checks the frame's fixed layout arithmetic for an 800 × 600 frame: toolbar button positions, the
 * client area and the two status panels with their nine fields and grooves, and the progress
 * meter's message, groove and bar. It also checks message truncation and fill. Rectangles are
 * inclusive, so a pixel count is width() or height() plus one.
 */
#include <gtest/gtest.h>

#include <string>

#include "view/frame_layout.h"

using namespace sonorell::view;

TEST(FrameLayout, ButtonPositions)
{
    struct Case {
        int button, x;
    } cases[] = {
        {1, -1}, {2, 41}, {3, 73}, {9, 265}, {10, 297}, {11, 339}, {13, 403}, {14, 435}, {15, 477},
    };
    // Buttons inside a group sit 32 pixels apart, and a new group adds 10 more (73 → 265 over six
    // steps; 297 → 339), every one at y −1.
    for (const auto& c : cases) EXPECT_EQ(buttonPosition(c.button), (Point{c.x, -1})) << c.button;
    // Numbers outside 1 … 15 give the origin rather than a position.
    EXPECT_EQ(buttonPosition(0), (Point{0, 0}));
    EXPECT_EQ(buttonPosition(16), (Point{0, 0}));
}

TEST(FrameLayout, ClientAreaAndStatusFields)
{
    const FrameLayout f = frameLayout(800, 600);
    EXPECT_EQ(f.blackLines, (std::array<int, 3>{30, 562, 581}));
    EXPECT_EQ(f.mdiArea, (Rect{0, 31, 799, 561}));
    // 561 − 31 + 1 = 531 rows, which is the frame height less 69.
    EXPECT_EQ(f.mdiArea.height() + 1, 600 - 69);
    EXPECT_EQ(f.upperPanel, (Rect{0, 563, 799, 580}));
    EXPECT_EQ(f.lowerPanel, (Rect{0, 582, 799, 599}));

    const Rect fields[] = {
        {5, 566, 52, 577},  {61, 566, 150, 577}, {159, 566, 213, 577}, {222, 566, 276, 577}, {285, 566, 796, 577},
        {5, 585, 52, 596},  {61, 585, 150, 596}, {159, 585, 213, 596}, {222, 585, 796, 596},
    };
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(f.fields[i], fields[i]) << i;
    // The text origin keeps the field's left but sits one row above its top (566 → 565).
    EXPECT_EQ(statusTextOrigin(f.fields[0]), (Point{5, 565}));

    // Every field lies inside its panel's sunken edge; every groove between two fields.
    for (std::size_t i = 0; i < 9; ++i) {
        const Rect inner = insideSunkenEdge(i < 5 ? f.upperPanel : f.lowerPanel);
        EXPECT_GE(f.fields[i].left, inner.left) << i;
        EXPECT_LE(f.fields[i].right, inner.right) << i;
        EXPECT_GE(f.fields[i].top, inner.top) << i;
        EXPECT_LE(f.fields[i].bottom, inner.bottom) << i;
    }
    // Each groove starts one pixel past a field's right edge (52 → 53, 150 → 151): four in the
    // upper panel, three in the lower.
    const int grooveX[] = {53, 151, 214, 277, 53, 151, 214};
    for (std::size_t g = 0; g < 7; ++g) {
        EXPECT_EQ(f.grooves[g].left, grooveX[g]);
        EXPECT_EQ(f.grooves[g].width() + 1, 6);
        // A groove fills the panel's whole height, 580 − 563 + 1 = 18 rows.
        EXPECT_EQ(f.grooves[g].height() + 1, 18);
    }
    EXPECT_EQ(f.grooves[3].top, 563);
    EXPECT_EQ(f.grooves[4].top, 582);
    // The sunken edge is the panel inset by 2 on every side.
    EXPECT_EQ(sunkenEdge(f.lowerPanel), (Rect{2, 584, 797, 597}));
}

TEST(ProgressMeter, MessageGrooveAndBar)
{
    const ProgressLayout m = progressLayout(800, 600, "Converting to PCM");
    EXPECT_EQ(m.panel, (Rect{0, 582, 799, 599}));
    // The inner rectangle is the lower panel inset by 3; the bar ends one pixel short of its
    // right.
    EXPECT_EQ(m.inner, (Rect{3, 585, 796, 596}));
    EXPECT_TRUE(m.showsMessage);
    EXPECT_EQ(m.message, "Converting to PCM...");
    EXPECT_EQ(m.messageAt, (Point{8, 584}));
    EXPECT_EQ(m.groove, (Rect{192, 582, 197, 599}));
    EXPECT_EQ(m.bar, (Rect{199, 586, 795, 595}));  // from 195 on, less one pixel each side

    // No message: the bar is the whole inner rectangle less one pixel.
    const ProgressLayout plain = progressLayout(800, 600, std::nullopt);
    EXPECT_FALSE(plain.showsMessage);
    EXPECT_EQ(plain.bar, (Rect{4, 586, 795, 595}));
}

TEST(ProgressMeter, NarrowFramesShowNoMessage)
{
    // At 220 pixels wide the message is dropped and the bar takes the whole inner width; 221 is
    // enough to show it.
    const ProgressLayout narrow = progressLayout(220, 300, "Echo");
    EXPECT_FALSE(narrow.showsMessage);
    EXPECT_EQ(narrow.bar, (Rect{4, 286, 215, 295}));
    EXPECT_TRUE(progressLayout(221, 300, "Echo").showsMessage);
}

TEST(ProgressMeter, MessagesAreCutAtFortyCharacters)
{
    const std::string fifty = std::string(40, 'A') + std::string(10, 'B');
    EXPECT_EQ(progressMessage(fifty), std::string(40, 'A') + "...");
    EXPECT_EQ(progressMessage("Echo"), "Echo...");
    EXPECT_EQ(progressMessage(""), "...");
    // Forty characters, not forty bytes: µ is two bytes.
    std::string mu;
    // 45 two-byte characters make 90 bytes; the cut keeps 80 bytes, which is 40 characters.
    for (int i = 0; i < 45; ++i) mu += "\xC2\xB5";
    EXPECT_EQ(progressMessage(mu), mu.substr(0, 80) + "...");
    EXPECT_EQ(progressLayout(800, 600, fifty).message, std::string(40, 'A') + "...");
}

TEST(ProgressMeter, Fill)
{
    // 795 − 199 + 1 = 597 pixels.
    const Rect bar{199, 586, 795, 595};  // 597 pixels
    struct Case {
        int32_t position, total;
        int filled;
    } cases[] = {
        {0, 1000, 0},
        {1000, 1000, 597},
        {500, 1000, 298},    // 298.5
        {-250, 1000, 447},   // 750 of 1000 done: 447.75
        {-1000, 1000, 0},
        {2000, 1000, 597},   // never past the bar
        {-2000, 1000, 0},
        // Mended: a total of 0 divided by zero; it counts as 1.
        {0, 0, 0},
        {1, 0, 597},
        {2147483647, 2147483647, 597},
        {1073741823, 2147483647, 298},
    };
    // Fractions round down, and a negative position counts from the far end (−250 → 750 done). The
    // int32 maxima expect 597 and 298, which holds only if position × width is not worked out in
    // 32 bits.
    for (const auto& c : cases)
        EXPECT_EQ(progressFill(bar, c.position, c.total), c.filled) << c.position << " of " << c.total;
}
