/*
 * Draws one channel area's spectrogram. The area's view::Spectrogram renders the levels for the
 * current view, and each level is looked up in a 256-entry colour table. The colours go into a
 * reused RGB32 image, which is drawn at the area's top-left corner. Columns between the start and
 * finish markers use the inverted table instead, but only when the area's inside and outside inks
 * differ.
 */
#include "soundwin/spectrogram_painter.h"

#include <QPainter>
#include <algorithm>

#include "core/sound.h"
#include "view/view_geometry.h"

namespace sonorell::ui {

namespace {

// Bits 0–7 give red, 8–15 green and 16–23 blue; the top byte is ignored.
QRgb rgbOf(uint32_t c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The palette as the picture stores it, and inverted.
struct Palette {
    std::array<QRgb, 256> plain{};
    std::array<QRgb, 256> inverted{};
    Palette()
    {
        for (int l = 0; l < 256; ++l) {
            plain[static_cast<std::size_t>(l)] = rgbOf(view::spectrogramColour(static_cast<uint8_t>(l)));
            // Each inverted entry flips the 24 colour bits and keeps the alpha byte opaque, so a
            // plain 0xFF000000 (black) becomes 0xFFFFFFFF (white).
            inverted[static_cast<std::size_t>(l)] = 0xFF000000u | (~plain[static_cast<std::size_t>(l)] & 0xFFFFFFu);
        }
    }
};

const Palette& palette()
{
    // Built once on first use and then shared by every painter.
    static const Palette p;
    return p;
}

}  // namespace

void SpectrogramPainter::clear()
{
    for (view::Spectrogram& s : spectrograms_) s.clear();
    picture_ = QImage();
}

void SpectrogramPainter::paint(QPainter& painter, Sound& sound, const view::ChannelArea& area, int index, bool active,
                               const view::SpectrogramOptions& options)
{
    view::Spectrogram& s = spectrograms_[static_cast<std::size_t>(index)];
    const view::ViewState v = view::viewStateOf(sound);
    s.render(sound, area.channel, v, area.rect, options);
    const int columns = s.columns();
    const int rows = s.rows();
    if (columns <= 0 || rows <= 0) return;
    // The image is reallocated only when the column or row count changes.
    if (picture_.width() != columns || picture_.height() != rows)
        picture_ = QImage(columns, rows, QImage::Format_RGB32);
    // The block, inverted where the waveform would draw it bright.
    const view::ChannelInks inks = view::channelInks(area.channel, active, sound.channelMode);
    // These defaults leave the inverting loop empty (left = columns, right = -1) unless the block
    // is shown.
    int blockLeft = columns;
    int blockRight = -1;
    if (inks.inside != inks.outside) {
        // Marker x positions are made relative to the area, and clamping keeps them inside the
        // scanline. For example, markers at x 120 and 300 in an area starting at 100 with 150
        // columns give columns 20 … 149.
        blockLeft = std::clamp(view::positionToX(v, area.rect, v.startMarker) - area.rect.left, 0, columns);
        blockRight = std::clamp(view::positionToX(v, area.rect, v.finishMarker) - area.rect.left, -1, columns - 1);
    }
    const Palette& colours = palette();
    for (int y = 0; y < rows; ++y) {
        const uint8_t* levels = s.row(y);
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = 0; x < columns; ++x) line[x] = colours.plain[levels[x]];
        for (int x = blockLeft; x <= blockRight; ++x) line[x] = colours.inverted[levels[x]];
    }
    painter.drawImage(QPoint(area.rect.left, area.rect.top), picture_);
}

}  // namespace sonorell::ui
