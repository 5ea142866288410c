/*
 * Keeps, for each channel, the smallest and largest sample of every block of kBlockFrames frames
 * and of every group of kGroupBlocks blocks, so a waveform can be drawn from these pairs instead
 * of from every sample. makeFor sizes the stores to a sound's frame count, channels and width, and
 * fits tells whether they still match that sound. fill rebuilds the stores when they do not match,
 * summarises the blocks of a frame range that are not ready within a budget of samples read, then
 * rolls up each group whose blocks are all ready. invalidate and clear drop the ready flags that
 * ready and fill consult.
 */
#include "view/peaks.h"

#include <algorithm>
#include <array>
#include <new>

#include "core/sound.h"

namespace sonorell::view {

namespace {

// The smallest and largest of each channel over `count` interleaved frames, into
// mins[c] and maxs[c]. Sixteen lanes (a multiple of one and two channels) let the
// compiler keep the comparisons in vector registers.
template <class Sample>
void framePeaks(const Sample* s, int64_t count, int channels, Sample* mins, Sample* maxs)
{
    // n counts samples, not frames; count must be at least 1, since both paths seed from s[0 …
    // channels − 1].
    const int64_t n = count * channels;
    int64_t i = 0;
    constexpr int kLanes = 16;
    // Only 1, 2, 4 or 8 channels divide 16, so lane j always holds channel j % channels (stereo:
    // even lanes left, odd lanes right); other counts, or fewer than 16 samples, take the plain
    // loop alone.
    if (kLanes % channels == 0 && n >= kLanes) {
        std::array<Sample, kLanes> lo, hi;
        for (int j = 0; j < kLanes; ++j) lo[static_cast<std::size_t>(j)] = hi[static_cast<std::size_t>(j)] = s[j];
        // The first 16 samples seeded the lanes, so the loop starts after them; a tail shorter
        // than 16 is left to the loop at the end.
        for (i = kLanes; i + kLanes <= n; i += kLanes)
            for (int j = 0; j < kLanes; ++j) {
                const Sample v = s[i + j];
                auto& l = lo[static_cast<std::size_t>(j)];
                auto& h = hi[static_cast<std::size_t>(j)];
                l = v < l ? v : l;
                h = h < v ? v : h;
            }
        for (int c = 0; c < channels; ++c) {
            mins[c] = lo[static_cast<std::size_t>(c)];
            maxs[c] = hi[static_cast<std::size_t>(c)];
        }
        // Lanes past the first `channels` fold into their channel, j % channels.
        for (int j = channels; j < kLanes; ++j) {
            const int c = j % channels;
            mins[c] = std::min(mins[c], lo[static_cast<std::size_t>(j)]);
            maxs[c] = std::max(maxs[c], hi[static_cast<std::size_t>(j)]);
        }
    } else {
        for (int c = 0; c < channels; ++c) mins[c] = maxs[c] = s[c];
        i = channels;
    }
    // i is a multiple of 16 or of channels here, so i % channels still names the right channel.
    for (; i < n; ++i) {
        const int c = static_cast<int>(i % channels);
        mins[c] = std::min(mins[c], s[i]);
        maxs[c] = std::max(maxs[c], s[i]);
    }
}

}  // namespace

PeakSummary::PeakSummary() = default;
PeakSummary::~PeakSummary() = default;

void PeakSummary::clear()
{
    // Only the flags are reset; the stored pairs stay but count as unfilled until summarised
    // again.
    std::fill(blockReady_.begin(), blockReady_.end(), uint8_t{0});
    std::fill(groupReady_.begin(), groupReady_.end(), uint8_t{0});
}

void PeakSummary::invalidate(int64_t first, int64_t last)
{
    if (blockCount_ == 0 || last < first) return;
    // Frames past the sound clamp to the last block, and each group holding a stale block goes
    // stale with it.
    const int64_t b0 = std::clamp<int64_t>(first / kBlockFrames, 0, blockCount_ - 1);
    const int64_t b1 = std::clamp<int64_t>(last / kBlockFrames, 0, blockCount_ - 1);
    for (int64_t b = b0; b <= b1; ++b) blockReady_[static_cast<std::size_t>(b)] = 0;
    for (int64_t g = b0 / kGroupBlocks; g <= b1 / kGroupBlocks; ++g) groupReady_[static_cast<std::size_t>(g)] = 0;
}

bool PeakSummary::fits(const Sound& sound) const
{
    // A changed id, length, channel count or width makes fill rebuild the stores.
    return store_ != nullptr && soundId_ == sound.id() && frames_ == sound.frameCount &&
           channels_ == sound.channels && width_ == sound.width();
}

bool PeakSummary::makeFor(const Sound& sound)
{
    // Emptied first, so a failed call leaves no store and fits stays false.
    store_.reset();
    blockReady_.clear();
    groupReady_.clear();
    blockCount_ = groupCount_ = 0;
    frames_ = 0;
    channels_ = 0;
    if (sound.frameCount <= 0 || sound.channels <= 0) return false;
    // Rounded up, so the last block or group may be partial; entries holds a min and a max per
    // channel.
    const int64_t blocks = (int64_t{sound.frameCount} + kBlockFrames - 1) / kBlockFrames;
    const int64_t groups = (blocks + kGroupBlocks - 1) / kGroupBlocks;
    const auto entries = [&](int64_t count) { return static_cast<std::size_t>(count * sound.channels * 2); };
    try {
        withWidth(sound, [&](auto w) {
            using W = decltype(w);
            auto store = std::make_unique<TypedStore<W>>();
            store->levels.blocks.resize(entries(blocks));
            store->levels.groups.resize(entries(groups));
            store_ = std::move(store);
        });
        blockReady_.assign(static_cast<std::size_t>(blocks), 0);
        groupReady_.assign(static_cast<std::size_t>(groups), 0);
    } catch (const std::bad_alloc&) {
        store_.reset();
        blockReady_.clear();
        groupReady_.clear();
        return false;
    }
    soundId_ = sound.id();
    frames_ = sound.frameCount;
    channels_ = sound.channels;
    width_ = sound.width();
    blockCount_ = blocks;
    groupCount_ = groups;
    return true;
}

bool PeakSummary::ready(const Sound& sound, int64_t first, int64_t last) const
{
    // An empty sound has nothing to summarise, so it always counts as ready.
    if (sound.frameCount <= 0) return true;
    if (!fits(sound)) return false;
    first = std::clamp<int64_t>(first, 0, frames_ - 1);
    last = std::clamp<int64_t>(last, 0, frames_ - 1);
    for (int64_t b = first / kBlockFrames; b <= last / kBlockFrames; ++b)
        if (!blockReady(b)) return false;
    return true;
}

template <class W>
bool PeakSummary::fillWith(Sound& sound, int64_t b0, int64_t b1, int64_t budget)
{
    using Sample = typename W::Sample;
    auto& levels = static_cast<TypedStore<W>*>(store_.get())->levels;
    BlockLock lock(sound);
    if (!lock) return false;
    // Never read past the block that holds the samples, whatever the frame count says.
    const int64_t held = static_cast<int64_t>(sound.blockBytes() / static_cast<std::size_t>(sound.frameBytes()));
    const int64_t frames = std::min(frames_, held);
    const Sample* samples = lock.samples<W>();
    const int channels = channels_;
    int64_t read = 0;
    bool complete = true;
    for (int64_t b = b0; b <= b1; ++b) {
        if (blockReady(b)) continue;
        // Stops once the budget is spent, but always summarises at least one block, even with a
        // budget of 0.
        if (read >= budget && read > 0) {
            complete = false;
            break;
        }
        const int64_t start = b * kBlockFrames;
        // count is 0 or less when the block lies past what is held; its pair stays silence.
        const int64_t count = std::min(kBlockFrames, frames - start);
        // Block b, channel c keeps its min at 2 × (b × channels + c) and its max just after.
        Sample* pair = levels.blocks.data() + 2 * b * channels;
        std::array<Sample, 8> mins{}, maxs{};
        // Frames the block does not hold read as silence.
        mins.fill(W::silence);
        maxs.fill(W::silence);
        if (count > 0) framePeaks(samples + start * channels, count, channels, mins.data(), maxs.data());
        for (int c = 0; c < channels; ++c) {
            pair[2 * c] = mins[static_cast<std::size_t>(c)];
            pair[2 * c + 1] = maxs[static_cast<std::size_t>(c)];
        }
        blockReady_[static_cast<std::size_t>(b)] = 1;
        // A block with nothing held still costs one frame per channel, so a budget always runs
        // out.
        read += std::max<int64_t>(count, 1) * channels;
    }
    // Groups whose blocks are all summarised now.
    for (int64_t g = b0 / kGroupBlocks; g <= b1 / kGroupBlocks; ++g) {
        if (groupReady(g)) continue;
        const int64_t first = g * kGroupBlocks;
        // The last group may hold fewer than kGroupBlocks blocks.
        const int64_t last = std::min(first + kGroupBlocks, blockCount_) - 1;
        bool all = true;
        for (int64_t b = first; b <= last && all; ++b) all = blockReady(b);
        if (!all) continue;
        Sample* out = levels.groups.data() + 2 * g * channels;
        for (int c = 0; c < channels; ++c) {
            Sample lo = levels.blocks[static_cast<std::size_t>(2 * (first * channels + c))];
            Sample hi = levels.blocks[static_cast<std::size_t>(2 * (first * channels + c) + 1)];
            for (int64_t b = first + 1; b <= last; ++b) {
                lo = std::min(lo, levels.blocks[static_cast<std::size_t>(2 * (b * channels + c))]);
                hi = std::max(hi, levels.blocks[static_cast<std::size_t>(2 * (b * channels + c) + 1)]);
            }
            out[2 * c] = lo;
            out[2 * c + 1] = hi;
        }
        groupReady_[static_cast<std::size_t>(g)] = 1;
    }
    return complete;
}

bool PeakSummary::fill(Sound& sound, int64_t first, int64_t last, int64_t budget)
{
    if (sound.frameCount <= 0) return true;
    // A summary holds up to eight channels; the program's sounds have one or two.
    if (sound.channels <= 0 || sound.channels > 8) return false;
    if (!fits(sound) && !makeFor(sound)) return false;
    first = std::clamp<int64_t>(first, 0, frames_ - 1);
    last = std::clamp<int64_t>(last, 0, frames_ - 1);
    // A reversed range does nothing and counts as done.
    if (last < first) return true;
    return withWidth(sound, [&](auto w) {
        // False when the lock fails or the budget stops early; a later call continues from the
        // blocks not yet ready.
        return fillWith<decltype(w)>(sound, first / kBlockFrames, last / kBlockFrames, budget);
    });
}

}  // namespace sonorell::view
