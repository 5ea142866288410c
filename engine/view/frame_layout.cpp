/*
 * Pure arithmetic that places the main frame's parts from its client size, with nothing kept
 * between calls. frameLayout measures the panels, grooves and fields from the bottom edge, so a
 * resize moves only the lower parts. progressLayout reuses its lower panel and carves a message,
 * groove, bar and Cancel button out of it. progressFill turns a position into the bar's pixel
 * count, and progressMessage trims the caption.
 */
#include "view/frame_layout.h"

#include <algorithm>
#include <cmath>

namespace sonorell::view {

Point buttonPosition(int button)
{
    if (button < 1 || button > 15) return {};  // the bar has fifteen buttons
    int x = -1;
    // Button 2 lands at x 41 (−1 + 32 + 10), button 11 at 339 and button 15 at 477.
    for (int b = 2; b <= button; ++b) {
        x += 32;
        const int previous = b - 1;
        if (previous == 1 || previous == 10 || previous == 14) x += 10;
    }
    return {x, -1};
}

FrameLayout frameLayout(int width, int height)
{
    FrameLayout f;
    const int W = width;
    const int B = height;
    // Height 400 puts the black lines at y 30, 362 and 381.
    f.blackLines = {30, B - 38, B - 19};
    f.mdiArea = {0, 31, W - 1, B - 39};
    f.lowerPanel = {0, B - 18, W - 1, B - 1};
    f.upperPanel = {0, B - 37, W - 1, B - 20};

    const int upperGrooves[] = {53, 151, 214, 277};
    const int lowerGrooves[] = {53, 151, 214};
    std::size_t g = 0;
    for (int x : upperGrooves) f.grooves[g++] = {x, f.upperPanel.top, x + 5, f.upperPanel.bottom};
    for (int x : lowerGrooves) f.grooves[g++] = {x, f.lowerPanel.top, x + 5, f.lowerPanel.bottom};

    const int upperTop = B - 34, upperBottom = B - 23;
    const int lowerTop = B - 15, lowerBottom = B - 4;
    f.fields = {{
        {5, upperTop, 52, upperBottom},
        {61, upperTop, 150, upperBottom},
        {159, upperTop, 213, upperBottom},
        {222, upperTop, 276, upperBottom},
        {285, upperTop, W - 4, upperBottom},
        {5, lowerTop, 52, lowerBottom},
        {61, lowerTop, 150, lowerBottom},
        {159, lowerTop, 213, lowerBottom},
        {222, lowerTop, W - 4, lowerBottom},
    }};
    return f;
}

Rect sunkenEdge(const Rect& panel) { return {panel.left + 2, panel.top + 2, panel.right - 2, panel.bottom - 2}; }

Rect insideSunkenEdge(const Rect& panel) { return {panel.left + 3, panel.top + 3, panel.right - 3, panel.bottom - 3}; }

Point statusTextOrigin(const Rect& field) { return {field.left, field.top - 1}; }

std::string progressMessage(std::string_view message)
{
    std::size_t end = 0;
    // Only lead bytes are counted: continuation bytes (10xxxxxx) are stepped over, so a two-byte
    // "é" counts as one character. A shorter message is kept whole, and "..." is still added.
    for (int characters = 0; end < message.size() && characters < 40; ++characters) {
        ++end;  // past the lead byte, then past its continuation bytes
        while (end < message.size() && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) ++end;
    }
    std::string text(message.substr(0, end));
    text += "...";
    return text;
}

ProgressLayout progressLayout(int width, int height, std::optional<std::string_view> message, bool cancellable)
{
    ProgressLayout m;
    m.panel = frameLayout(width, height).lowerPanel;
    m.inner = insideSunkenEdge(m.panel);
    Rect area = m.inner;
    if (width > 220 && message) {
        m.showsMessage = true;
        m.message = progressMessage(*message);
        m.messageAt = {m.inner.left + 5, m.inner.top - 1};
        m.groove = {m.inner.left + 189, m.panel.top, m.inner.left + 194, m.panel.bottom};
        area.left = m.inner.left + 195;
    }
    m.bar = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    if (cancellable) {
        m.showsCancel = true;
        m.cancel = {m.panel.right - 63, m.panel.top, m.panel.right, m.panel.bottom};
        // On a narrow panel the bar's right edge stops at its left edge instead of crossing it.
        m.bar.right = std::max(m.bar.left, m.cancel.left - 4);
    }
    return m;
}

int progressFill(const Rect& bar, int32_t position, int32_t total)
{
    // Bar width 99 gives 100 pixels: position 30 of 120 fills 25, and position −30 of 120 counts
    // as 90 and fills 75. The clamp caps positions past the total.
    const int64_t pixels = int64_t{bar.width()} + 1;
    if (pixels <= 0) return 0;
    const double t = total != 0 ? total : 1;
    const double p = position < 0 ? static_cast<double>(total) + position : position;
    const double filled = std::trunc(static_cast<double>(pixels) * p / t);
    return static_cast<int>(std::clamp(filled, 0.0, static_cast<double>(pixels)));
}

}  // namespace sonorell::view
