#include "edit/edit_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "program/services.h"
#include "core/sound.h"
#include "edit/clipboard_check.h"
#include "edit/clipboard_image.h"
#include "edit/move_frames.h"
#include "effects/effect_commands.h"
#include "effects/effect_framework.h"

namespace sonorell {

namespace {

constexpr int32_t kMaxFrames = std::numeric_limits<int32_t>::max();

// One or two channels, and a block that holds every frame: what every edit needs before
// it touches the samples.
bool layoutUsable(const Sound& sound)
{
    if (sound.channels != 1 && sound.channels != 2) return false;
    if (sound.frameCount < 0) return false;
    const auto bytes = checkedBytes(sound.frameCount, sound.frameBytes());
    return bytes && *bytes <= sound.blockBytes();
}

bool editsOneChannel(const Sound& sound)
{
    return sound.channels == 2 && sound.channelMode != 0;
}

// Shortens the sound to `frames`. Shrinking the block can only fail on a shortage the
// allocator reports for a smaller block; the larger block then simply stays, since it
// still holds every frame.
void shrinkTo(Sound& sound, int32_t frames)
{
    if (!sound.resize(frames - sound.frameCount)) sound.frameCount = frames;
}

// After a sound grew, markers that were left past its old end (an empty sound keeps
// 0 and 1) come back inside; markers already inside are not changed.
void keepInside(Sound& sound)
{
    if (sound.frameCount > 0) sound.clampMarkers();
}

template <class W>
void fillSilence(typename W::Sample* p, std::size_t count, std::size_t stride)
{
    if (stride == 1) {
        std::fill_n(p, count, W::silence);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) p[i * stride] = W::silence;
}

// ---------------------------------------------------------------- clipboard loops

enum class Dest {
    Mono,  // one sample per frame
    Both,  // stereo, both channels written
    One,   // stereo, only the edited channel written
};

template <Dest D>
using DestConst = std::integral_constant<Dest, D>;
template <int N>
using ImageChannels = std::integral_constant<int, N>;

// Produces `count` output frames from the image: output frame k takes clipboard frame
// ⌊k × clip rate ÷ sound rate⌋. `convert` turns a raw clipboard sample into the value to
// apply; `apply` writes it into a sample of the sound. `pick` is the byte offset of the
// image channel that feeds a single edited channel.
template <class W, class C, int Channels, Dest D, class Convert, class Apply>
void mapClip(typename W::Sample* dst, const uint8_t* src, const ClipSource& clip, std::size_t pick,
             int32_t soundRate, int64_t count, std::string_view caption, Convert convert, Apply apply)
{
    constexpr std::size_t stride = D == Dest::Mono ? 1 : 2;
    const std::size_t frameSize = clip.frameSize;
    const std::size_t second = clip.bytesPerSample;  // half the frame of a stereo image
    ClipStepper step(clip.rate, soundRate);
    effects::Meter meter(caption, count, effects::Count::Down);
    meter.run([&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; ++k) {
            const uint8_t* f = src + static_cast<std::size_t>(step.position()) * frameSize;
            if constexpr (D == Dest::Mono) {
                if constexpr (Channels == 2) {
                    apply(dst[0], (convert(C::read(f)) + convert(C::read(f + second))) / 2);
                } else {
                    apply(dst[0], convert(C::read(f)));
                }
            } else if constexpr (D == Dest::Both) {
                const int32_t first = convert(C::read(f));
                apply(dst[0], first);
                if constexpr (Channels == 2) {
                    apply(dst[1], convert(C::read(f + second)));
                } else {
                    apply(dst[1], first);
                }
            } else {
                apply(dst[0], convert(C::read(f + pick)));
            }
            dst += stride;
            step.advance();
        }
    });
}

// Calls f(width, reader, image channels, destination layout): the branches on the
// layouts are all taken here, once, outside the loops.
template <class F>
void dispatchClip(const Sound& sound, const ClipSource& clip, F&& f)
{
    withWidth(sound, [&](auto w) {
        auto withReader = [&](auto reader) {
            auto withImage = [&](auto image) {
                if (sound.channels == 1) {
                    f(w, reader, image, DestConst<Dest::Mono>{});
                } else if (sound.channelMode == 0) {
                    f(w, reader, image, DestConst<Dest::Both>{});
                } else {
                    f(w, reader, image, DestConst<Dest::One>{});
                }
            };
            if (clip.channels == 2) {
                withImage(ImageChannels<2>{});
            } else {
                withImage(ImageChannels<1>{});
            }
        };
        if (clip.bytesPerSample == 1) {
            withReader(ClipBytes8{});
        } else {
            withReader(ClipWords16{});
        }
    });
}

// Where the writing starts, and which image channel feeds a single edited channel.
struct ClipTarget {
    std::size_t firstSample = 0;
    std::size_t pick = 0;
};

ClipTarget clipTarget(const Sound& sound, const ClipSource& clip)
{
    ClipTarget t;
    t.firstSample = static_cast<std::size_t>(sound.startMarker) * sound.channels;
    if (editsOneChannel(sound) && sound.channelMode == kRightChannel) {
        t.firstSample += sound.channelOffset;
        if (clip.channels == 2) t.pick = clip.bytesPerSample;
    }
    return t;
}

// Writes the converted image into the sound from the start marker (the sound already
// holds the frames) by a rule: rule.value<W, C>(raw) is the value an image sample brings,
// rule.put<W>(sample, value) stores it. False when the block cannot be locked.
template <class Rule>
bool writeImageFrames(Sound& sound, std::span<const uint8_t> image, const ClipSource& clip, int32_t frames,
                      std::string_view caption, const Rule& rule)
{
    BlockLock block(sound);
    if (!block) return false;
    const ClipTarget target = clipTarget(sound, clip);
    const uint8_t* src = image.data() + clip.dataOffset + clip.valueOffset;
    dispatchClip(sound, clip, [&](auto w, auto reader, auto channels, auto dest) {
        using W = decltype(w);
        using C = decltype(reader);
        using Sample = typename W::Sample;
        mapClip<W, C, decltype(channels)::value, decltype(dest)::value>(
            block.template samples<W>() + target.firstSample, src, clip, target.pick, sound.sampleRate,
            frames, caption, [&rule](int32_t raw) { return rule.template value<W, C>(raw); },
            [&rule](Sample& s, int32_t v) { rule.template put<W>(s, v); });
    });
    return true;
}

// Paste: the image's values replace the sound's.
struct PasteRule {
    template <class W, class C>
    int32_t value(int32_t raw) const { return pasteValue<W, C>(raw); }
    template <class W>
    void put(typename W::Sample& s, int32_t v) const { s = static_cast<typename W::Sample>(v); }
};

// Mix: the image's values, scaled by the percentage, are added to the sound's. At 100% the
// scaling leaves every value as it is, so it is applied throughout.
struct MixRule {
    int32_t percent;
    template <class W, class C>
    int32_t value(int32_t raw) const
    {
        return std::clamp(mixValue<W, C>(raw) * percent / 100, W::minValue - int32_t{W::silence},
                          W::maxValue - int32_t{W::silence});
    }
    template <class W>
    void put(typename W::Sample& s, int32_t v) const { s = effects::store<W>(effects::valueOf<W>(s) + v); }
};

bool pasteFrames(Sound& sound, std::span<const uint8_t> image, const ClipSource& clip, int32_t frames)
{
    return writeImageFrames(sound, image, clip, frames, "Pasting", PasteRule{});
}

bool mixFrames(Sound& sound, std::span<const uint8_t> image, const ClipSource& clip, int32_t frames,
               int32_t percent)
{
    return writeImageFrames(sound, image, clip, frames, "Mixing", MixRule{percent});
}

// The image checked and its length at the sound's rate, or false.
bool readImage(const Sound& sound, std::span<const uint8_t> image, ClipSource& clip, uint64_t& frames)
{
    if (!parseClipboardImage(image, clip)) return false;
    const auto n = convertedFrameCount(clip.frames, clip.rate, sound.sampleRate);
    if (!n) return false;
    frames = *n;
    return true;
}

void memoryMessage(std::string_view caption, std::string_view text)
{
    showMessage(caption, text, MessageButtons::Ok, MessageIcon::Exclamation);
}

}  // namespace

// ---------------------------------------------------------------- operations

bool silenceRange(Sound& sound, int32_t first, int32_t count)
{
    if (count == 0) return true;
    if (count < 0 || first < 0 || int64_t{first} + count > sound.frameCount) return false;
    if (!layoutUsable(sound)) return false;
    {
        BlockLock block(sound);
        if (!block) return false;
        const bool one = editsOneChannel(sound);
        std::size_t firstSample = static_cast<std::size_t>(first) * sound.channels;
        if (one && sound.channelMode == kRightChannel) firstSample += sound.channelOffset;
        const std::size_t samples = static_cast<std::size_t>(count) * (one ? 1 : sound.channels);
        withWidth(sound, [&](auto w) {
            using W = decltype(w);
            fillSilence<W>(block.template samples<W>() + firstSample, samples, one ? 2 : 1);
        });
    }
    sound.setModified(true);
    return true;
}

bool deleteBlock(Sound& sound)
{
    if (!sound.blockInside() || !layoutUsable(sound)) return false;
    stopIfPlaying(sound);
    const int32_t start = sound.startMarker;
    const int32_t finish = sound.finishMarker;
    const int32_t frames = sound.frameCount;
    const int32_t length = finish - start + 1;
    if (!prepareUndo("delete", sound, UndoKind::Removed, start, length)) return false;
    if (!moveFrames(sound, finish + 1, start, frames - finish - 1)) return false;

    if (editsOneChannel(sound)) {
        // The edited channel's last frames still hold what the move left behind.
        silenceRange(sound, frames - length, length);
    } else {
        const int32_t viewStart = sound.viewStart;
        const int32_t viewEnd = sound.viewEnd;
        const int32_t remaining = frames - length;
        shrinkTo(sound, remaining);
        if (remaining == 0) {
            // An empty sound keeps the markers 0 and 1.
            sound.startMarker = 0;
            sound.finishMarker = 1;
            sound.viewStart = 0;
            sound.viewEnd = 1;
        } else {
            // A two-frame block just before the deletion point, or at the start, inside
            // the sound even when only one frame is left.
            const int32_t newStart = start > 1 ? start - 2 : start;
            const int32_t newFinish = std::min(newStart + 1, remaining - 1);
            sound.finishMarker = newFinish;
            sound.startMarker = std::min(newStart, newFinish);
            sound.viewEnd = std::clamp(viewEnd, 0, remaining - 1);
            sound.viewStart = viewStart >= sound.viewEnd ? std::max(sound.viewEnd - 1, 0)
                                                         : std::max(viewStart, 0);
        }
    }
    sound.setModified(true);
    return true;
}

std::optional<ByteBlock> cutBlock(Sound& sound)
{
    auto image = makeClipboardImage(sound);
    if (!image) return std::nullopt;
    const UndoLabel label("Cut");
    deleteBlock(sound);
    return image;
}

bool trimToBlock(Sound& sound)
{
    if (!sound.blockInside() || !layoutUsable(sound)) return true;
    stopIfPlaying(sound);
    const int32_t start = sound.startMarker;
    const int32_t finish = sound.finishMarker;
    const int32_t frames = sound.frameCount;
    const int32_t tail = frames - finish - 1;
    if (editsOneChannel(sound)) {
        if (!prepareUndo("trim", sound, UndoKind::TrimmedChannel, start, tail)) return true;
        if (start >= 1) silenceRange(sound, 0, start);
        if (tail > 0) silenceRange(sound, finish + 1, tail);
    } else {
        if (!prepareUndo("trim", sound, UndoKind::TrimmedBoth, start, tail)) return true;
        const int32_t length = finish - start + 1;
        if (!moveFrames(sound, start, 0, length)) return true;
        shrinkTo(sound, length);
        sound.startMarker = 0;
        sound.finishMarker = length - 1;
        sound.viewStart = 0;
        sound.viewEnd = length - 1;
    }
    sound.setModified(true);
    return true;
}

namespace {

Growth insertGrowth(Sound& sound, int32_t n)
{
    if (n < 0) return Growth::Failed;
    if (n == 0) return Growth::Done;
    if (!layoutUsable(sound)) return Growth::Failed;
    const int32_t start = sound.startMarker;
    const int32_t frames = sound.frameCount;
    if (start < 0 || start > frames) return Growth::Failed;
    if (n > kMaxFrames - frames) return Growth::TooLong;
    stopIfPlaying(sound);
    if (!prepareUndo("insert", sound, UndoKind::Inserted, start, n)) return Growth::Done;
    if (!sound.resize(n)) {
        abandonUndo(sound);
        return Growth::Failed;
    }
    moveFrames(sound, start, start + n, frames - start);
    silenceRange(sound, start, n);
    if (n > 1) sound.finishMarker = start + n - 1;
    keepInside(sound);
    return Growth::Done;
}

Growth insertSecondsGrowth(Sound& sound, double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0 || sound.sampleRate < 0) return Growth::Failed;
    const double frames = std::trunc(static_cast<double>(sound.sampleRate) * seconds);
    if (frames > static_cast<double>(kMaxFrames)) return Growth::TooLong;
    return insertGrowth(sound, static_cast<int32_t>(frames));
}

Growth pasteGrowth(Sound& sound, std::span<const uint8_t> image)
{
    ClipSource clip;
    uint64_t wanted = 0;
    if (!layoutUsable(sound) || !readImage(sound, image, clip, wanted)) return Growth::Failed;
    const int32_t start = sound.startMarker;
    const int32_t frames = sound.frameCount;
    if (start < 0 || start > frames) return Growth::Failed;
    if (wanted == 0) return Growth::Done;
    // The longer sound must still count its frames in 32 bits.
    if (wanted > static_cast<uint64_t>(kMaxFrames - frames)) return Growth::TooLong;
    const auto n = static_cast<int32_t>(wanted);
    if (!prepareUndo("paste", sound, UndoKind::Inserted, start, n)) return Growth::Done;
    if (!sound.resize(n)) {
        abandonUndo(sound);
        return Growth::Failed;
    }
    moveFrames(sound, start, start + n, frames - start);
    if (n > 1) sound.finishMarker = start + n - 1;
    keepInside(sound);
    if (!pasteFrames(sound, image, clip, n)) return Growth::Failed;
    sound.setModified(true);
    return Growth::Done;
}

Growth mixGrowth(Sound& sound, std::span<const uint8_t> image, int32_t volumePercent)
{
    if (!percentVolumeRange.accepts(volumePercent)) return Growth::Failed;
    ClipSource clip;
    uint64_t wanted = 0;
    if (!sound.blockInside() || !layoutUsable(sound) || !readImage(sound, image, clip, wanted))
        return Growth::Failed;
    const int32_t start = sound.startMarker;
    const int32_t frames = sound.frameCount;
    const int64_t length = int64_t{sound.finishMarker} - start + 1;
    if (!sound.modifyOutsideBlock && wanted > static_cast<uint64_t>(length))
        wanted = static_cast<uint64_t>(length);
    if (wanted == 0) return Growth::Done;
    if (wanted > static_cast<uint64_t>(kMaxFrames - start)) return Growth::TooLong;
    const auto n = static_cast<int32_t>(wanted);
    // The snapshot covers what exists of the frames the mix changes; frames it adds at
    // the end go again when the undo gives the sound back its old length.
    const int32_t covered = std::min(n, frames - start);
    if (!prepareUndo("mix", sound, UndoKind::InPlace, start, covered)) return Growth::Done;
    if (int64_t{start} + n > frames && !sound.resize(start + n - frames)) {
        abandonUndo(sound);
        return Growth::Failed;
    }
    if (!mixFrames(sound, image, clip, n, volumePercent)) return Growth::Failed;
    sound.setModified(true);
    return Growth::Done;
}

// The command's message for a failed growth: the length, or the command's own text.
bool reportGrowth(Growth result, std::string_view caption, std::string_view text)
{
    if (result == Growth::Done) return true;
    memoryMessage(caption, result == Growth::TooLong ? kSoundTooLongText : text);
    return false;
}

}  // namespace

bool insertSilence(Sound& sound, int32_t n) { return insertGrowth(sound, n) == Growth::Done; }

bool insertSilenceSeconds(Sound& sound, double seconds) { return insertSecondsGrowth(sound, seconds) == Growth::Done; }

bool pasteClipboard(Sound& sound, std::span<const uint8_t> image) { return pasteGrowth(sound, image) == Growth::Done; }

bool mixClipboard(Sound& sound, std::span<const uint8_t> image, int32_t volumePercent)
{
    return mixGrowth(sound, image, volumePercent) == Growth::Done;
}

// ---------------------------------------------------------------- commands

std::optional<ByteBlock> copyCommand(Sound& sound)
{
    auto image = makeClipboardImage(sound);
    if (!image) memoryMessage("Copy", "Insufficient memory for copy.");
    return image;
}

std::optional<ByteBlock> cutCommand(Sound& sound)
{
    auto image = cutBlock(sound);
    if (!image) memoryMessage("Cut", "Insufficient memory for cut.");
    return image;
}

namespace {

constexpr std::string_view kPasteFailedText =
    "Insufficient memory for paste or wave in clipboard is in an unsupported format.";
constexpr std::string_view kMixFailedText =
    "Insufficient memory for mix or wave in clipboard is in an unsupported format.";

// With "Detailed Messages", clipboard audio that gives nothing to paste or mix is named
// for what is wrong with it, instead of being passed over in silence (no frames) or
// blamed on memory.
bool refusedImage(const Sound& sound, std::span<const uint8_t> image, std::string_view caption)
{
    if (!services().detailedMessages) return false;
    const std::string problem = clipboardImageProblem(image, sound.sampleRate);
    if (problem.empty()) return false;
    memoryMessage(caption, problem);
    return true;
}

}  // namespace

bool pasteCommand(Sound& sound, std::span<const uint8_t> image)
{
    if (refusedImage(sound, image, "Paste")) return false;
    return reportGrowth(pasteGrowth(sound, image), "Paste", kPasteFailedText);
}

bool mixCommand(Sound& sound, std::span<const uint8_t> image, int32_t volumePercent)
{
    if (refusedImage(sound, image, "Mix")) return false;
    return reportGrowth(mixGrowth(sound, image, volumePercent), "Mix", kMixFailedText);
}

bool deleteCommand(Sound& sound) { return deleteBlock(sound); }

bool trimCommand(Sound& sound) { return trimToBlock(sound); }

bool insertSpaceCommand(Sound& sound, double seconds)
{
    return reportGrowth(insertSecondsGrowth(sound, seconds), "Insert", "Insufficient memory for insert.");
}

}  // namespace sonorell
