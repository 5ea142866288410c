#pragma once
// Draws the spectrogram of a sound window's channel areas into its cached picture, in
// place of the waveform: the levels of engine/view/spectrogram in their colours, with the
// marked block inverted while the window is active and the channel is being edited (as the
// waveform shows it bright). The marker lines and the play cursor are drawn over it by
// inversion as over the waveform, and the ruler is the same.
//
// One painter per window keeps a spectrogram per area, so a repaint after a change of the
// block, the activation or the window's size reuses every column it can.

#include <QImage>
#include <array>

#include "view/spectrogram.h"
#include "view/waveform.h"

class QPainter;

namespace sonorell {
class Sound;
}

namespace sonorell::ui {

class SpectrogramPainter {
public:
    // Draws area `index` (0 the upper or only one, 1 the lower).
    void paint(QPainter& painter, Sound& sound, const view::ChannelArea& area, int index, bool active,
               const view::SpectrogramOptions& options);
    const view::Spectrogram& spectrogram(int index) const { return spectrograms_[static_cast<std::size_t>(index)]; }
    // Forgets what it computed (the window shows its waveform again).
    void clear();

private:
    std::array<view::Spectrogram, 2> spectrograms_;
    QImage picture_;
};

}  // namespace sonorell::ui
