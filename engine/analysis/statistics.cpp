#include "analysis/statistics.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "core/sound.h"
#include "effects/effect_framework.h"
#include "program/field_checks.h"
#include "program/services.h"

namespace sonorell::analysis {

using effects::BlockSpan;

namespace {

// Frames read and handed on at a time: the meter's piece.
constexpr int64_t kPiece = 4096;
// Blocks at least this long measure their peaks and levels on a second thread.
constexpr int64_t kParallelFrames = int64_t{1} << 16;

struct StateDeleter {
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

State makeState(int channels, int32_t rate, int mode)
{
    if (rate < 1) return nullptr;
    return State(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), mode));
}

// Reads frames of the block as floats (full scale 1.0), the measured channels interleaved.
class FrameReader {
public:
    virtual ~FrameReader() = default;
    virtual void read(int64_t from, int64_t count, float* out) const = 0;
};

template <class W>
class FrameReaderOf final : public FrameReader {
public:
    FrameReaderOf(const typename W::Sample* first, const BlockSpan& b)
        : first_(first), step_(b.channels), both_(b.both) {}

    void read(int64_t from, int64_t count, float* out) const override
    {
        const typename W::Sample* q = first_ + from * step_;
        if (both_) {
            for (int64_t i = 0; i < count; ++i, q += 2) {
                out[2 * i] = static_cast<float>(W::normalized(q[0]));
                out[2 * i + 1] = static_cast<float>(W::normalized(q[1]));
            }
        } else {
            for (int64_t i = 0; i < count; ++i, q += step_) out[i] = static_cast<float>(W::normalized(q[0]));
        }
    }

private:
    const typename W::Sample* first_;
    int step_;
    bool both_;
};

// The loudness range of short-term values (EBU Tech 3342): those above the absolute gate
// of −70 LUFS, then those above the relative gate 20 LU under their power mean; the range
// is the 95th percentile less the 10th. 0 with fewer than two values left.
double loudnessRangeOf(std::vector<double>& values)
{
    std::erase_if(values, [](double v) { return !(v > -70.0); });
    if (values.size() < 2) return 0.0;
    double power = 0.0;
    for (const double v : values) power += std::pow(10.0, v / 10.0);
    const double gate = 10.0 * std::log10(power / static_cast<double>(values.size())) - 20.0;
    std::erase_if(values, [gate](double v) { return !(v > gate); });
    if (values.size() < 2) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = [&](double percentile) {
        return values[static_cast<std::size_t>(std::lround(static_cast<double>(values.size() - 1) * percentile))];
    };
    return at(0.95) - at(0.10);
}

// The loudness of the programme: integrated, and the momentary and short-term loudness
// every 100 ms of the block (and once more at its end). The range is taken from the
// short-term values every 100 ms once 3 s of the block have passed: sampled once a second
// instead, as the library's own range is, it depends by several LU on where the seconds
// fall in a programme that changes with a period near that.
class LoudnessPart {
public:
    LoudnessPart(int channels, int32_t rate)
        : state_(makeState(channels, rate, EBUR128_MODE_I | EBUR128_MODE_S)), hop_(std::max<int64_t>(1, (int64_t{rate} + 5) / 10))
    {
    }
    bool usable() const { return state_ != nullptr; }

    bool reserve(int64_t total)
    {
        try {
            shortTerms_.reserve(static_cast<std::size_t>(total / hop_ + 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool add(const float* frames, int64_t count, int64_t position)
    {
        // Split where a 100 ms step of the block ends, and look at the two windows there.
        while (count > 0) {
            const int64_t toStep = hop_ - position % hop_;
            const int64_t n = std::min(count, toStep);
            if (ebur128_add_frames_float(state_.get(), frames, static_cast<std::size_t>(n)) != EBUR128_SUCCESS)
                return false;
            frames += n * channels();
            count -= n;
            position += n;
            if (position % hop_ == 0) look(position);
        }
        return true;
    }

    void finish(BlockStatistics& s, int64_t total)
    {
        if (total % hop_ != 0) look(total);
        s.maxMomentary = maxMomentary_;
        s.maxShortTerm = maxShortTerm_;
        double value = 0.0;
        s.integrated = ebur128_loudness_global(state_.get(), &value) == EBUR128_SUCCESS ? value : kMinusInfinity;
        s.loudnessRange = loudnessRangeOf(shortTerms_);
    }

private:
    int channels() const { return static_cast<int>(state_->channels); }
    void look(int64_t position)
    {
        double m = kMinusInfinity;
        double st = kMinusInfinity;
        if (ebur128_loudness_momentary(state_.get(), &m) == EBUR128_SUCCESS) maxMomentary_ = std::max(maxMomentary_, m);
        if (ebur128_loudness_shortterm(state_.get(), &st) == EBUR128_SUCCESS) {
            maxShortTerm_ = std::max(maxShortTerm_, st);
            // Only whole windows: before 3 s the window still holds the silence it began with.
            if (position >= 30 * hop_ && shortTerms_.size() < shortTerms_.capacity()) shortTerms_.push_back(st);
        }
    }

    State state_;
    int64_t hop_;
    double maxMomentary_ = kMinusInfinity;
    double maxShortTerm_ = kMinusInfinity;
    std::vector<double> shortTerms_;
};

// The peaks, the RMS level and the DC offset of each channel.
class LevelsPart {
public:
    LevelsPart(int channels, int32_t rate)
        : state_(makeState(channels, rate, EBUR128_MODE_TRUE_PEAK)), channels_(channels)
    {
    }
    bool usable() const { return state_ != nullptr; }

    bool add(const float* frames, int64_t count)
    {
        if (ebur128_add_frames_float(state_.get(), frames, static_cast<std::size_t>(count)) != EBUR128_SUCCESS)
            return false;
        for (int c = 0; c < channels_; ++c) {
            const float* x = frames + c;
            float peak = peak_[c];
            double sum = 0.0;
            double squares = 0.0;
            for (int64_t i = 0; i < count; ++i, x += channels_) {
                const float v = *x;
                peak = std::max(peak, std::abs(v));
                sum += v;
                squares += double{v} * v;
            }
            peak_[c] = peak;
            sum_[c] += sum;
            squares_[c] += squares;
        }
        return true;
    }

    void finish(BlockStatistics& s, int64_t total) const
    {
        for (int c = 0; c < channels_; ++c) {
            ChannelLevels& l = s.levels[static_cast<std::size_t>(c)];
            l.samplePeak = peak_[c];
            double truePeak = 0.0;
            l.truePeak = ebur128_true_peak(state_.get(), static_cast<unsigned>(c), &truePeak) == EBUR128_SUCCESS
                             ? std::max(truePeak, double{peak_[c]})
                             : double{peak_[c]};
            l.rms = total > 0 ? std::sqrt(squares_[c] / static_cast<double>(total)) : 0.0;
            l.dcOffset = total > 0 ? sum_[c] / static_cast<double>(total) : 0.0;
        }
    }

private:
    State state_;
    int channels_;
    std::array<float, 2> peak_{};
    std::array<double, 2> sum_{};
    std::array<double, 2> squares_{};
};

// Each part reads the block into a buffer of its own.
struct Buffer {
    std::unique_ptr<float[]> data;
    bool allocate(int channels)
    {
        data.reset(new (std::nothrow) float[static_cast<std::size_t>(kPiece * channels)]);
        return data != nullptr;
    }
};

Measurement measure(Sound& sound, const BlockSpan& b, const FrameReader& reader, std::string_view caption)
{
    Measurement result;
    BlockStatistics& s = result.stats;
    s.start = b.start;
    s.finish = static_cast<int32_t>(b.start + b.frames - 1);
    s.rate = sound.sampleRate;
    s.soundChannels = sound.channels;
    s.channelMode = sound.channels == 2 ? sound.channelMode : 0;
    const int channels = b.perFrame();
    const int64_t total = b.frames;

    LoudnessPart loudness(channels, sound.sampleRate);
    LevelsPart levels(channels, sound.sampleRate);
    Buffer mine;
    Buffer theirs;
    if (!loudness.usable() || !levels.usable() || !loudness.reserve(total) || !mine.allocate(channels) ||
        !theirs.allocate(channels))
        return result;

    // The second thread measures the levels of the whole block; it stops early when this
    // one does (a stop from the meter, or a failure).
    std::atomic<bool> stop{false};
    std::atomic<bool> levelsOk{true};
    std::thread worker;
    if (total >= kParallelFrames && std::thread::hardware_concurrency() >= 2) {
        try {
            worker = std::thread([&] {
                for (int64_t from = 0; from < total && !stop.load(std::memory_order_relaxed); from += kPiece) {
                    const int64_t n = std::min(kPiece, total - from);
                    reader.read(from, n, theirs.data.get());
                    if (!levels.add(theirs.data.get(), n)) {
                        levelsOk = false;
                        return;
                    }
                }
            });
        } catch (const std::system_error&) {
        }
    }
    const bool parallel = worker.joinable();

    bool ok = true;
    int64_t done = 0;
    {
        // The meter offers Cancel: a stop leaves `done` short of the total.
        CancellableProgress cancellable;
        effects::Meter meter(caption, total, effects::Count::Up);
        meter.run([&](int64_t from, int64_t to) {
            if (progressCancelled()) return false;
            const int64_t n = to - from;
            reader.read(from, n, mine.data.get());
            ok = loudness.add(mine.data.get(), n, from) && (parallel || levels.add(mine.data.get(), n));
            if (ok) done = to;
            return ok;
        });
    }
    if (done < total) stop = true;
    if (parallel) worker.join();
    if (!ok || !levelsOk) return result;
    if (done < total) {
        result.status = MeasureStatus::Cancelled;
        return result;
    }
    loudness.finish(s, total);
    levels.finish(s, total);
    result.status = MeasureStatus::Done;
    return result;
}

std::string number(double value, std::string_view format) { return formatRealForDisplay(format, value); }

}  // namespace

double BlockStatistics::samplePeak() const
{
    return measuredChannels() == 2 ? std::max(levels[0].samplePeak, levels[1].samplePeak) : levels[0].samplePeak;
}

double BlockStatistics::truePeak() const
{
    return measuredChannels() == 2 ? std::max(levels[0].truePeak, levels[1].truePeak) : levels[0].truePeak;
}

double decibels(double level)
{
    if (!(level > 0.0)) return kMinusInfinity;
    return 20.0 * std::log10(level);
}

std::string decibelText(double db, bool sign)
{
    if (std::isinf(db) && db < 0) return "-inf";
    if (std::isnan(db)) return "nan";
    // A value that prints as zero prints without a sign of its own.
    if (std::abs(db) < 0.005) db = 0.0;
    return number(db, sign ? "%+.2f" : "%.2f");
}

Measurement measureBlock(Sound& sound, std::string_view caption)
{
    return measureFrames(sound, sound.startMarker, sound.finishMarker, caption);
}

Measurement measureStatistics(Sound& sound)
{
    if (sound.startMarker == sound.finishMarker && sound.frameCount > 0)
        return measureFrames(sound, 0, sound.frameCount - 1, "Measuring");
    return measureBlock(sound);
}

Measurement measureFrames(Sound& sound, int32_t start, int32_t finish, std::string_view caption)
{
    // The edited channels of the frames, as an effect on that block would see them.
    auto b = effects::markedBlock(sound);
    if (!b || sound.sampleRate < 1 || start < 0 || finish < start || finish >= sound.frameCount) return {};
    b->firstSample += (int64_t{start} - b->start) * b->channels;
    b->start = start;
    b->frames = int64_t{finish} - start + 1;
    b->samples = b->frames * b->perFrame();
    BlockLock lock(sound);
    if (!lock) return {};
    try {
        return withWidth(sound, [&](auto w) {
            using W = decltype(w);
            const FrameReaderOf<W> reader(lock.template samples<W>() + b->firstSample, *b);
            return measure(sound, *b, reader, caption);
        });
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<StatisticsLine> statisticsLines(const BlockStatistics& s)
{
    std::vector<StatisticsLine> lines;
    auto add = [&](std::string key, std::string value) { lines.push_back({std::move(key), std::move(value)}); };
    const double seconds = s.rate > 0 ? static_cast<double>(s.frames()) / s.rate : 0.0;
    add("start", std::to_string(s.start));
    add("finish", std::to_string(s.finish));
    add("seconds", number(seconds, "%.3f"));
    static constexpr std::string_view kModeNames[] = {"both", "left", "right"};
    add("channels", s.soundChannels == 1 ? "mono" : std::string(kModeNames[std::clamp(s.channelMode, 0, 2)]));
    add("sample peak", decibelText(decibels(s.samplePeak())) + " dBFS");
    add("true peak", decibelText(decibels(s.truePeak())) + " dBTP");
    // The measured channels by name on a stereo sound; a mono sound's lines have none.
    std::array<std::string, 2> names{"", ""};
    if (s.soundChannels == 2) {
        if (s.measuredChannels() == 2) names = {" left", " right"};
        else names[0] = s.channelMode == 2 ? " right" : " left";
    }
    const int measured = s.measuredChannels();
    if (s.soundChannels == 2) {
        for (int c = 0; c < measured; ++c)
            add("sample peak" + names[c], decibelText(decibels(s.levels[c].samplePeak)) + " dBFS");
        for (int c = 0; c < measured; ++c)
            add("true peak" + names[c], decibelText(decibels(s.levels[c].truePeak)) + " dBTP");
    }
    for (int c = 0; c < measured; ++c) add("rms" + names[c], decibelText(decibels(s.levels[c].rms)) + " dBFS");
    for (int c = 0; c < measured; ++c) {
        double dc = s.levels[c].dcOffset;
        if (std::abs(dc) < 5e-7) dc = 0.0;
        add("dc offset" + names[c], number(dc, "%.6f"));
    }
    add("integrated loudness", decibelText(s.integrated) + " LUFS");
    add("loudness range", decibelText(s.loudnessRange) + " LU");
    add("momentary max", decibelText(s.maxMomentary) + " LUFS");
    add("short-term max", decibelText(s.maxShortTerm) + " LUFS");
    return lines;
}

}  // namespace sonorell::analysis
