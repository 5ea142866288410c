#pragma once
// The smallest and largest sample of every 256 frames of a sound, per channel (and of
// every 4096 frames from those), so that the "Peaks" picture of a long view reads a few
// summary entries a column instead of every sample. The summary belongs to one sound as
// it is now: it forgets everything when the sound, its length, its channels or its width
// are no longer those it was made for, and the window clears it whenever the samples may
// have changed. Blocks are summarised on demand, a budget at a time, so that a repaint
// never waits for an hour of sound: what is not summarised yet is estimated (see
// tracePeaks in waveform.h) and the window summarises the rest when it is idle.
//
// Usage (in the sound window):
//   PeakSummary peaks;                                  // one per window
//   peaks.clear();                                      // after any change of the samples
//   bool complete = peaks.fill(sound, S, E, budget);   // before a repaint, and when idle
//   tracePeaks(sound, channel, rect, peaks, trace);     // the columns

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sample_width.h"

namespace sonorell {
class Sound;
}

namespace sonorell::view {

class PeakSummary {
public:
    static constexpr int64_t kBlockFrames = 256;
    static constexpr int64_t kGroupBlocks = 16;  // a level-1 entry: 4096 frames
    static constexpr int64_t kGroupFrames = kBlockFrames * kGroupBlocks;

    PeakSummary();
    ~PeakSummary();
    PeakSummary(const PeakSummary&) = delete;
    PeakSummary& operator=(const PeakSummary&) = delete;

    // Forgets every block.
    void clear();
    // Forgets the blocks that hold frames first … last.
    void invalidate(int64_t first, int64_t last);

    // True when every block that holds frames first … last (limited to the sound) is
    // summarised for this sound as it is now.
    bool ready(const Sound& sound, int64_t first, int64_t last) const;
    // Summarises the blocks holding frames first … last that are not yet, in order,
    // reading about `budget` samples at most (at least one block). True when all of them
    // are summarised then; false when some remain, or when memory for the summary could
    // not be had (the summary then stays empty and the picture is estimated).
    bool fill(Sound& sound, int64_t first, int64_t last, int64_t budget);

    // ------------------------------------------------------------ for the picture
    // The summary of a width, when it has been made for the sound (fill) at that width:
    // per block and channel the pair min, max at [2 × (block × channels + channel)], and
    // the same per group of 16 blocks. A block (group) counts only when its ready flag is
    // set.
    template <class W>
    struct Levels {
        std::vector<typename W::Sample> blocks;
        std::vector<typename W::Sample> groups;
    };
    template <class W>
    const Levels<W>* levels(const Sound& sound) const
    {
        if (store_ == nullptr || width_ != W::width || !fits(sound)) return nullptr;
        return &static_cast<const TypedStore<W>*>(store_.get())->levels;
    }
    bool blockReady(int64_t block) const { return block >= 0 && block < blockCount_ && blockReady_[static_cast<std::size_t>(block)] != 0; }
    bool groupReady(int64_t group) const { return group >= 0 && group < groupCount_ && groupReady_[static_cast<std::size_t>(group)] != 0; }
    int channels() const { return channels_; }

private:
    struct Store {
        virtual ~Store() = default;
    };
    template <class W>
    struct TypedStore final : Store {
        Levels<W> levels;
    };
    bool fits(const Sound& sound) const;
    bool makeFor(const Sound& sound);
    template <class W>
    bool fillWith(Sound& sound, int64_t firstBlock, int64_t lastBlock, int64_t budget);

    uint64_t soundId_ = 0;
    int64_t frames_ = 0;
    int channels_ = 0;
    SampleWidth width_ = SampleWidth::Bits16;
    int64_t blockCount_ = 0;
    int64_t groupCount_ = 0;
    std::vector<uint8_t> blockReady_;
    std::vector<uint8_t> groupReady_;
    std::unique_ptr<Store> store_;
};

}  // namespace sonorell::view
