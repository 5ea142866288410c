/*
 * Turns one channel of a sound into a grid of levels from 0 to 255, one column per pixel and one
 * row per frequency band, which spectrogramColour maps to colours. For each column, compute picks
 * a frame on a fixed grid and fills a window of options.points samples around it, with zeros
 * outside the sound. It transforms the window with analysis::PowerSpectrum, and each row keeps the
 * strongest power among its bins, turned into a level by a threshold table. Every column also
 * stores its frame and a fingerprint of its samples, so the next render with the same sound,
 * channel, rate, options and height copies matching columns instead of transforming them again.
 * render turns a failure or std::bad_alloc into a blank picture with nothing kept for reuse.
 */
#include "view/spectrogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/spectrum.h"
#include "core/sound.h"
#include "program/settings.h"

namespace sonorell::view {

namespace {

// The powers at which each level 1 … 255 begins.
const std::array<float, 255>& levelThresholds()
{
    // Level l begins at the power of F + l × (−F) / 255 dB, where F is kSpectrogramFloorDb, so the
    // levels split F … 0 dB into 255 equal steps, and level 255 begins at a power of 1. The table
    // is built once, on first use.
    static const std::array<float, 255> table = [] {
        std::array<float, 255> t{};
        for (int l = 1; l <= 255; ++l)
            t[static_cast<std::size_t>(l - 1)] =
                static_cast<float>(std::pow(10.0, (kSpectrogramFloorDb + l * -kSpectrogramFloorDb / 255.0) / 10.0));
        return t;
    }();
    return table;
}

// Linear bands split 0 … Nyquist evenly. Log bands run geometrically from the first bin above DC
// to Nyquist; for example, at 44100 Hz with 2048 points that is about 21.5 Hz up to 22050 Hz, so
// the middle band edge is about 21.5 × 32 ≈ 689 Hz.
double bandEdge(int band, int height, int points, int32_t rate, bool logFrequency)
{
    const double nyquist = rate / 2.0;
    const double fraction = static_cast<double>(band) / height;
    if (!logFrequency) return fraction * nyquist;
    const double lowest = static_cast<double>(rate) / points;  // the first bin above DC
    return lowest * std::pow(nyquist / lowest, fraction);
}

// Mixes a window's samples, four lanes at a time so that the multiplications overlap.
template <class S>
uint64_t fingerprint(const S* q, int64_t count, int stride, uint64_t seed)
{
    // Each sample's bytes (at most 4, since `bits` is 32 bits) are folded into one of four
    // independent lanes by xor and multiplication. The leftover samples go into lane 0, and the
    // lanes are combined with factor 31. The seed is the window's first frame, so the same samples
    // at another position give another print.
    constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t lane[4] = {seed ^ 0xCBF29CE484222325ull, seed + 1, seed + 2, seed + 3};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int j = 0; j < 4; ++j) {
            uint32_t bits = 0;
            std::memcpy(&bits, &q[(i + j) * stride], sizeof(S));
            lane[j] = (lane[j] ^ bits) * kPrime;
        }
    }
    for (; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &q[i * stride], sizeof(S));
        lane[0] = (lane[0] ^ bits) * kPrime;
    }
    return ((lane[0] * 31 + lane[1]) * 31 + lane[2]) * 31 + lane[3];
}

}  // namespace

// ---------------------------------------------------------------- options and colours

SpectrogramOptions loadSpectrogramOptions(const SettingsStore& store)
{
    SpectrogramOptions o;
    const int32_t points = store.readOptionInt("Settings", "Spectrogram Points", 2048, 2048);
    // A stored size that analysis::isSpectrumSize rejects falls back to 2048.
    o.points = analysis::isSpectrumSize(points) ? points : 2048;
    o.logFrequency = store.readOptionFlag("Settings", "Spectrogram Log Frequency", false, true);
    return o;
}

void saveSpectrogramOptions(SettingsStore& store, const SpectrogramOptions& options)
{
    store.writeProfileInt("Settings", "Spectrogram Points", options.points);
    store.writeProfileFlag("Settings", "Spectrogram Log Frequency", options.logFrequency);
}

uint8_t spectrogramLevel(float power)
{
    const auto& t = levelThresholds();
    // Counts the thresholds not above the power: below the first gives 0, at or above the last
    // gives 255, and a power equal to a threshold gets that level.
    return static_cast<uint8_t>(std::upper_bound(t.begin(), t.end(), power) - t.begin());
}

uint32_t spectrogramColour(uint8_t level)
{
    struct Stop {
        int at;
        int r, g, b;
    };
    static constexpr Stop kStops[] = {
        {0, 0, 0, 0}, {64, 30, 0, 110}, {128, 170, 0, 150}, {180, 255, 40, 30}, {220, 255, 190, 0}, {255, 255, 255, 255},
    };
    // Blends linearly between the two colour stops around the level. For example, level 100 lies
    // between 64 and 128 with t = 36, giving red 30 + 140 × 36 / 64 = 108. Red is packed in the
    // low byte and blue at bit 16.
    std::size_t i = 1;
    while (kStops[i].at < level) ++i;
    const Stop& a = kStops[i - 1];
    const Stop& b = kStops[i];
    const int span = b.at - a.at;
    const int t = level - a.at;
    auto mix = [&](int from, int to) { return static_cast<uint32_t>(from + (to - from) * t / span); };
    return mix(a.r, b.r) | (mix(a.g, b.g) << 8) | (mix(a.b, b.b) << 16);
}

double rowFrequency(int y, int height, int points, int32_t rate, bool logFrequency)
{
    // Rows count down from the top while bands count up from the bottom, so the last row is the
    // lowest band.
    return bandEdge(height - 1 - y, height, points, rate, logFrequency);
}

BinRange rowBins(int y, int height, int points, int32_t rate, bool logFrequency)
{
    const int band = height - 1 - y;
    const int lastBin = points / 2;
    const double binHz = static_cast<double>(rate) / points;
    const double low = bandEdge(band, height, points, rate, logFrequency);
    const double high = bandEdge(band + 1, height, points, rate, logFrequency);
    BinRange r;
    // A row covers the bins from ceil(low / binHz) to ceil(high / binHz) − 1, and the top row also
    // takes the Nyquist bin. For example, at 8000 Hz, 1024 points and 4 linear rows, the bottom
    // row gets bins 0 … 127. The 1e-9 keeps an edge lying exactly on a bin from moving to the next
    // one.
    r.first = static_cast<int>(std::ceil(low / binHz - 1e-9));
    r.last = band == height - 1 ? lastBin : static_cast<int>(std::ceil(high / binHz - 1e-9)) - 1;
    if (r.first > r.last) {
        // A band narrower than a bin: the bin nearest its middle.
        const double middle = logFrequency ? std::sqrt(low * high) : (low + high) / 2;
        r.first = r.last = static_cast<int>(std::lround(middle / binHz));
    }
    r.first = std::clamp(r.first, 0, lastBin);
    r.last = std::clamp(r.last, r.first, lastBin);
    return r;
}

// ---------------------------------------------------------------- the spectrogram

Spectrogram::Spectrogram() = default;
Spectrogram::~Spectrogram() = default;

void Spectrogram::clear()
{
    columns_ = rows_ = computed_ = 0;
    // Swapping with empty vectors gives the memory back, which clear() alone would keep.
    std::vector<uint8_t>().swap(levels_);
    std::vector<int32_t>().swap(frames_);
    std::vector<uint64_t>().swap(prints_);
    std::vector<float>().swap(power_);
    std::vector<BinRange>().swap(rowBins_);
    spectrum_.reset();
    soundId_ = 0;
    // Channel −1 and soundId 0 make the next compute keep nothing.
    channel_ = -1;
    rate_ = 0;
}

bool Spectrogram::render(Sound& sound, int channel, const ViewState& view, const Rect& rect,
                         const SpectrogramOptions& options)
{
    try {
        if (compute(sound, channel, view, rect, options)) return true;
    } catch (const std::bad_alloc&) {
    }
    // The picture is blanked, and with frames, prints and the channel cleared, no column is reused
    // next time.
    std::fill(levels_.begin(), levels_.end(), uint8_t{0});
    frames_.clear();
    prints_.clear();
    channel_ = -1;
    return false;
}

bool Spectrogram::compute(Sound& sound, int channel, const ViewState& view, const Rect& rect,
                          const SpectrogramOptions& options)
{
    // The rect's edges are inclusive, so it holds width + 1 columns and height + 1 rows.
    const int columns = std::max(0, rect.width() + 1);
    const int rows = std::max(0, rect.height() + 1);
    // What the kept columns were computed with must still hold.
    const bool keep = soundId_ == sound.id() && channel_ == channel && rate_ == sound.sampleRate &&
                      options_ == options && rows_ == rows && spectrum_ != nullptr;
    std::vector<uint8_t> oldLevels;
    std::vector<int32_t> oldFrames;
    std::vector<uint64_t> oldPrints;
    const int oldColumns = columns_;
    if (keep) {
        // The old columns are moved out before the assigns below overwrite them.
        oldLevels.swap(levels_);
        oldFrames.swap(frames_);
        oldPrints.swap(prints_);
    }
    soundId_ = sound.id();
    channel_ = channel;
    rate_ = sound.sampleRate;
    options_ = options;
    columns_ = columns;
    rows_ = rows;
    computed_ = 0;
    // Levels are stored row by row: row y, column x is at y × columns + x.
    levels_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    frames_.assign(static_cast<std::size_t>(columns), 0);
    prints_.assign(static_cast<std::size_t>(columns), 0);
    if (columns == 0 || rows == 0 || sound.frameCount <= 0 || sound.sampleRate < 1 || !sound.hasBlock()) return false;
    if (sound.channels < 1 || sound.channels > 2) return false;

    // Rows, rate and logFrequency are part of the keep test, so the row bins only need rebuilding
    // along with the spectrum.
    if (!keep || spectrum_->points() != options.points) {
        spectrum_ = std::make_unique<analysis::PowerSpectrum>(options.points);
        if (!spectrum_->usable()) {
            spectrum_.reset();
            return false;
        }
        power_.assign(static_cast<std::size_t>(spectrum_->bins()), 0.0f);
        rowBins_.resize(static_cast<std::size_t>(rows));
        for (int y = 0; y < rows; ++y)
            rowBins_[static_cast<std::size_t>(y)] = rowBins(y, rows, options.points, sound.sampleRate, options.logFrequency);
    }

    BlockLock lock(sound);
    if (!lock) return false;
    const int n = options.points;
    const int stride = sound.channels;
    // Channel 2 of a stereo sound reads the second interleaved sample; any other choice reads the
    // first.
    const int offset = channel == 2 && stride == 2 ? 1 : 0;
    const int64_t frames = sound.frameCount;
    const Rect line{rect.left, 0, rect.right, 0};
    float* input = spectrum_->input();
    // Columns stand on a grid of the sound's own frames, every (E − S) ÷ w frames from
    // frame 0, so that a scrolled view finds the columns it had at the same frames.
    const double spacing = std::max(1.0, static_cast<double>(view.viewEnd - view.viewStart) / std::max(1, rect.width()));

    return withWidth(sound, [&](auto w) {
        using W = decltype(w);
        using S = typename W::Sample;
        const S* base = lock.template samples<W>() + offset;
        // The search resumes from j, so it relies on column frames not decreasing from left to
        // right.
        std::size_t j = 0;  // the first kept column not before this one
        for (int x = 0; x < columns; ++x) {
            const double onGrid = std::round(xToPosition(view, line, rect.left + x) / spacing) * spacing;
            const auto frame = static_cast<int32_t>(std::clamp<double>(std::round(onGrid), 0, static_cast<double>(frames - 1)));
            frames_[static_cast<std::size_t>(x)] = frame;
            // The window: frames frame − n/2 … frame + n/2 − 1, silence outside the sound.
            const int64_t first = int64_t{frame} - n / 2;
            const int64_t from = std::max<int64_t>(first, 0);
            const int64_t to = std::min<int64_t>(first + n, frames);
            const S* q = base + from * stride;
            const uint64_t print = fingerprint(q, std::max<int64_t>(0, to - from), stride, static_cast<uint64_t>(first));
            prints_[static_cast<std::size_t>(x)] = print;
            // A column like the one before (a view of less than a frame per pixel) or like
            // one kept from the last render is copied.
            const uint8_t* source = nullptr;
            int sourceColumns = columns;
            // This happens when the view has fewer frames than pixels, so neighbouring columns
            // share a frame.
            if (x > 0 && frames_[static_cast<std::size_t>(x) - 1] == frame && prints_[static_cast<std::size_t>(x) - 1] == print) {
                source = levels_.data() + (x - 1);
            } else {
                while (j < oldFrames.size() && oldFrames[j] < frame) ++j;
                if (j < oldFrames.size() && oldFrames[j] == frame && oldPrints[j] == print) {
                    source = oldLevels.data() + j;
                    sourceColumns = oldColumns;
                }
            }
            uint8_t* target = levels_.data() + x;
            if (source != nullptr) {
                for (int y = 0; y < rows; ++y) target[static_cast<std::size_t>(y) * columns] = source[static_cast<std::size_t>(y) * sourceColumns];
                continue;
            }
            std::fill(input, input + n, 0.0f);
            for (int64_t i = from; i < to; ++i, q += stride) input[i - first] = static_cast<float>(W::normalized(*q));
            spectrum_->transform(power_);
            // Counts the columns that were actually transformed, as opposed to copied.
            ++computed_;
            for (int y = 0; y < rows; ++y) {
                const BinRange& r = rowBins_[static_cast<std::size_t>(y)];
                float strongest = power_[static_cast<std::size_t>(r.first)];
                for (int k = r.first + 1; k <= r.last; ++k) strongest = std::max(strongest, power_[static_cast<std::size_t>(k)]);
                target[static_cast<std::size_t>(y) * columns] = spectrogramLevel(strongest);
            }
        }
        return true;
    });
}

}  // namespace sonorell::view
