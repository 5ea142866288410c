#pragma once
// The spectrogram of a channel area, as plain arithmetic: time across (one column per
// pixel, at the frames the waveform shows there, moved to the nearest point of a grid of
// the sound's frames that scrolling does not move), frequency up (linear, or logarithmic
// from the first bin above DC to half the rate), and a level 0 … 255 for each pixel (the
// power in dB from −100 to 0 relative to a full-scale sine), with a colour for each level.
//
// Each column is the power spectrum (analysis/spectrum.h, a Hann window of the chosen
// size) of the window of frames centred on the column's frame, padded with silence beyond
// the sound's ends; a pixel row shows the strongest bin whose centre lies in its band of
// frequencies, or the bin nearest the band's middle when the band is narrower than a bin.
//
// Usage (one Spectrogram per channel area, kept by the widget so that its columns are
// reused):
//   SpectrogramOptions options = loadSpectrogramOptions(settings);
//   spectrogram.render(sound, area.channel, viewStateOf(sound), area.rect, options);
//   for each row y, column x: spectrogramColour(spectrogram.level(x, y))
// A later render keeps every column whose frame, window samples and settings are those it
// was computed from (scrolling computes only the new columns; an edit, only the columns
// whose windows it touched), so a repaint after a change of the block or of the active
// window computes nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "view/view_geometry.h"

namespace sonorell {
class Sound;
class SettingsStore;
}

namespace sonorell::analysis {
class PowerSpectrum;
}

namespace sonorell::view {

// The choices of the Editing Options dialog, kept in the settings file ("Settings" section:
// "Spectrogram Points" and "Spectrogram Log Frequency").
struct SpectrogramOptions {
    int points = 2048;          // 256, 512, ... 8192
    bool logFrequency = false;  // a file made by this program starts with true
    friend bool operator==(const SpectrogramOptions&, const SpectrogramOptions&) = default;
};
inline constexpr int kSpectrogramPointChoices[] = {256, 512, 1024, 2048, 4096, 8192};
SpectrogramOptions loadSpectrogramOptions(const SettingsStore& store);
void saveSpectrogramOptions(SettingsStore& store, const SpectrogramOptions& options);

inline constexpr double kSpectrogramFloorDb = -100.0;

// The level 0 … 255 of a power relative to full scale: (dB + 100) × 255 ÷ 100, truncated,
// 0 at or below −100 dB and 255 at or above 0 dB.
uint8_t spectrogramLevel(float power);
// A level's colour (red in the low byte, as the settings hold colours): black at 0
// through blue, magenta, red and yellow to white at 255.
uint32_t spectrogramColour(uint8_t level);

// The bins row y (0 at the top of a graph `height` rows high) shows: first .. last,
// inclusive, of a spectrum of `points` points at `rate`.
struct BinRange {
    int first = 0;
    int last = 0;
};
BinRange rowBins(int y, int height, int points, int32_t rate, bool logFrequency);
// The frequency at the bottom edge of row y's band (Hz).
double rowFrequency(int y, int height, int points, int32_t rate, bool logFrequency);

class Spectrogram {
public:
    Spectrogram();
    ~Spectrogram();
    Spectrogram(const Spectrogram&) = delete;
    Spectrogram& operator=(const Spectrogram&) = delete;

    // The spectrogram of channel 0 (mono), 1 (left) or 2 (right) of the view in `rect` (its
    // width() + 1 columns and height() + 1 rows). False, with every level 0, when the
    // sound has no frames, its block cannot be locked, or memory ran short.
    bool render(Sound& sound, int channel, const ViewState& view, const Rect& rect, const SpectrogramOptions& options);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Column x (0 … columns − 1), row y (0 at the top).
    uint8_t level(int x, int y) const { return levels_[static_cast<std::size_t>(y) * columns_ + x]; }
    const uint8_t* row(int y) const { return levels_.data() + static_cast<std::size_t>(y) * columns_; }
    // The frame each column shows.
    int32_t columnFrame(int x) const { return frames_[static_cast<std::size_t>(x)]; }
    // How many columns the last render transformed (the rest it kept).
    int computedColumns() const { return computed_; }
    // Forgets every column and gives back their memory.
    void clear();

private:
    bool compute(Sound& sound, int channel, const ViewState& view, const Rect& rect, const SpectrogramOptions& options);

    int columns_ = 0;
    int rows_ = 0;
    int computed_ = 0;
    std::vector<uint8_t> levels_;   // rows × columns
    std::vector<int32_t> frames_;   // per column
    std::vector<uint64_t> prints_;  // per column: the window's samples, hashed
    // What the kept columns were computed with.
    uint64_t soundId_ = 0;
    int channel_ = -1;
    int32_t rate_ = 0;
    SpectrogramOptions options_;
    std::unique_ptr<analysis::PowerSpectrum> spectrum_;
    std::vector<float> power_;
    std::vector<BinRange> rowBins_;
};

}  // namespace sonorell::view
