/*
 * Turns the frames just before the play position into scope points and draws them into a pixel
 * buffer. The amplitude fill gives one point per frame of the chosen channel, and the spectrum
 * fill gives one point per bin of a SpectrumState. ScopeCanvas alternates two point sets: draw
 * erases the set drawn last, redraws the grid, traces the set just filled and swaps. toFill() must
 * therefore be filled before each draw.
 */
#include "device/scopes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sonorell::device {

namespace {

// Where the sample of `channel` sits in a frame.
int sampleIndex(const Sound& sound, int channel) { return channel == 2 && sound.channels > 1 ? 1 : 0; }

}  // namespace

void fillAmplitudeScope(Sound& sound, ScopePoints& points, int32_t p, int n, int shift, int channel)
{
    n = std::clamp(n, 0, kScopePoints);
    // The window is the n frames ending at p, cut at the sound's end. With 1000 frames, p 1050 and
    // n 128, s is 922, so only 78 points come from samples.
    const int64_t s = std::max<int64_t>(0, int64_t{p} - n);
    const int64_t frames = sound.frameCount;
    int64_t k = 0;
    if (s >= frames) k = 0;
    else if (s + n < frames) k = n;
    else k = frames - s;
    // The sound is locked only when samples are read; a failed lock leaves every point flat.
    const uint8_t* base = k > 0 ? sound.lock() : nullptr;
    if (base == nullptr) k = 0;
    const int stride = sound.channels;
    const int first = sampleIndex(sound, channel);
    for (int i = 0; i < k; ++i) {
        const std::size_t index = static_cast<std::size_t>((s + i) * stride + first);
        int y = 0;
        switch (sound.width()) {
        // 8-bit samples are unsigned and 16-bit ones are signed and cut to their high byte, so
        // silence maps to 128 in both. With shift 1 silence lies at 64, the same height the flat
        // points get below.
        case SampleWidth::Bits8: y = (256 - int{base[index]}) >> shift; break;
        case SampleWidth::Bits16: y = (128 - (reinterpret_cast<const int16_t*>(base)[index] >> 8)) >> shift; break;
        // The wider widths by their values rounded to 16 bits.
        case SampleWidth::Bits32:
            y = (128 - (Width32::to16(reinterpret_cast<const int32_t*>(base)[index]) >> 8)) >> shift;
            break;
        case SampleWidth::Float32:
            y = (128 - (WidthF::to16(reinterpret_cast<const float*>(base)[index]) >> 8)) >> shift;
            break;
        }
        points[static_cast<std::size_t>(i)] = {i, y};
    }
    if (base != nullptr) sound.unlock();
    for (int i = static_cast<int>(k); i < n; ++i) points[static_cast<std::size_t>(i)] = {i, 256 >> (shift + 1)};
}

void fillSpectrumScope(Sound& sound, ScopePoints& points, int32_t p, SpectrumState& state, int shift, int channel)
{
    const int n = state.size();
    const int bins = n / 2;
    const int64_t s = std::max<int64_t>(0, int64_t{p} - n);
    bool computed = false;
    // The transform needs n whole frames from s inside the sound and a usable state. Otherwise
    // every bin lies at the bottom, at 256 >> shift.
    if (s + n < sound.frameCount && !state.unusable()) {
        if (const uint8_t* base = sound.lock()) {
            const std::size_t index = static_cast<std::size_t>(s * sound.channels + sampleIndex(sound, channel));
            withWidth(sound, [&](auto w) {
                using S = typename decltype(w)::Sample;
                state.loadAndTransform(reinterpret_cast<const S*>(base) + index, sound.channels);
            });
            computed = true;
            sound.unlock();
        }
    }
    // Only min(bins, kScopePoints) points are written; the others keep their earlier values.
    for (int i = 0; i < bins && i < kScopePoints; ++i)
        points[static_cast<std::size_t>(i)] = {i, computed ? (256 - state.level(i)) >> shift : 256 >> shift};
}

// ---------------------------------------------------------------- the scope's picture

ScopeCanvas::ScopeCanvas() { setWidth(kScopePoints); }

void ScopeCanvas::setWidth(int width)
{
    width_ = std::clamp(width, 0, kScopePoints);
    pixels_.assign(static_cast<std::size_t>(width_ * kScopeHeight), background);
}

void ScopeCanvas::reset()
{
    ScopePoints& p = toFill();
    for (int i = 0; i < kScopePoints; ++i) p[static_cast<std::size_t>(i)] = {i, baseline};
}

void ScopeCanvas::resetBoth()
{
    reset();
    // Flipping twice reaches the other set and leaves current_ as it was.
    current_ = 1 - current_;
    reset();
    current_ = 1 - current_;
}

void ScopeCanvas::plot(int x, int y, Colour colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= kScopeHeight) return;
    pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
}

// Each segment is drawn from its first point up to, not including, its last (the next
// segment starts there); the polyline's own last point is left out too.
void ScopeCanvas::polyline(const ScopePoints& pts, Colour colour)
{
    const int count = points();
    for (int i = 0; i + 1 < count; ++i) {
        int x0 = pts[static_cast<std::size_t>(i)].x;
        int y0 = pts[static_cast<std::size_t>(i)].y;
        const int x1 = pts[static_cast<std::size_t>(i + 1)].x;
        const int y1 = pts[static_cast<std::size_t>(i + 1)].y;
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        // Bresenham's error term, with dx positive and dy negative: x steps when 2·error ≥ dy, y
        // steps when 2·error ≤ dx, and both step on a diagonal.
        int error = dx + dy;
        while (x0 != x1 || y0 != y1) {
            plot(x0, y0, colour);
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
}

// Dotted: every other pixel, starting with the line's first.
void ScopeCanvas::drawGrid()
{
    if (!showGrid || width_ == 0) return;
    for (int i = 1; i <= 9; ++i) {
        // Nine verticals are drawn at tenths of the width and three horizontals at quarters; at
        // width 128 the first two verticals lie at x 12 and 25.
        const int x = i * width_ / 10;
        for (int y = 0; y < kScopeHeight; y += 2) plot(x, y, gridColour);
    }
    for (int i = 1; i <= 3; ++i) {
        const int y = i * kScopeHeight / 4;
        for (int x = 0; x < width_; x += 2) plot(x, y, gridColour);
    }
}

void ScopeCanvas::draw()
{
    // Erasing in the background colour can wipe grid pixels, so the grid is redrawn before the new
    // trace goes over it.
    polyline(drawn(), background);
    drawGrid();
    polyline(toFill(), trace);
    current_ = 1 - current_;
}

void ScopeCanvas::paint()
{
    std::fill(pixels_.begin(), pixels_.end(), background);
    drawGrid();
    polyline(drawn(), trace);
}

void ScopeCanvas::drawBar(int length)
{
    std::fill(pixels_.begin(), pixels_.end(), background);
    if (width_ == 0) return;
    length = std::clamp(length, 0, width_);
    if (showGrid) {
        // Five verticals are drawn at sixths of the width; on loudnessBarLength's −60 … 0 LUFS
        // scale, each step is 10 LUFS.
        for (int k = 1; k <= 5; ++k) {
            const int x = k * width_ / 6;
            for (int y = 0; y < kScopeHeight; y += 2) plot(x, y, gridColour);
        }
    }
    for (int y = kBarTop; y <= kBarBottom; ++y)
        for (int x = 0; x < length; ++x) plot(x, y, trace);
}

// ---------------------------------------------------------------- geometry and texts

DeviceWindowLayout deviceWindowLayout(int16_t graphType, bool longGraph)
{
    DeviceWindowLayout l;
    // Type 2 (None) has no scope. Short scopes are 128 pixels and long ones 256, and the panel
    // sits at the right, so a short scope puts it at x 144.
    l.scopeWidth = graphType == 2 ? 0 : (longGraph ? 256 : 128);
    l.width = l.scopeWidth > 0 ? kPanelWidth + l.scopeWidth + 16 : kPanelWidth;
    l.panelLeft = l.width - kPanelWidth;
    return l;
}

std::string volumeText(int volume)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", volume);
    return text;
}

std::string balanceText(int balance)
{
    char text[16];
    // −25 shows as <025, 40 as >040, and 0 as a space followed by 000.
    const char sign = balance < 0 ? '<' : (balance > 0 ? '>' : ' ');
    std::snprintf(text, sizeof text, "%c%03d", sign, std::abs(balance));
    return text;
}

std::string speedText(int position)
{
    char text[16];
    // position counts sixteenths and is shown in hundredths, truncated: 20 gives 1.25, 1 gives
    // 0.06 and 64 gives 4.00.
    std::snprintf(text, sizeof text, "%1d.%02d", position / 16, (position % 16) * 25 / 4);
    return text;
}

}  // namespace sonorell::device
