#include "formats/svx8_file.h"

#include <algorithm>

#include "core/encodings.h"
#include "program/services.h"
#include "formats/reader_support.h"

namespace sonorell {

using namespace formats_detail;

namespace {

constexpr uint32_t kKeptIds[Svx8Preserved::kKeptKinds] = {
    0x4E414D45u /* NAME */, 0x41555448u /* AUTH */, 0x414E4E4Fu /* ANNO */,
    0x434F5059u /* COPY */, 0x4348414Eu /* CHAN */};
constexpr uint32_t kForm = 0x464F524Du;
constexpr uint32_t k8svx = 0x38535658u;
constexpr uint32_t kVhdr = 0x56484452u;
constexpr uint32_t kBody = 0x424F4459u;

constexpr int kChan = 4;          // index of "CHAN" among the kept chunks
constexpr uint32_t kStereo = 6;   // a "CHAN" value: both channels, left data then right

// A kept "CHAN" chunk that says the body holds the left channel and then the right.
bool isStereo(const Svx8Preserved& kept)
{
    return kept.present[kChan] && kept.sizes[kChan] >= 4 && readBE32(kept.chunks[kChan].data()) == kStereo;
}

// The body as read holds `frames` left samples and then `frames` right ones: interleaves
// them into frames in place. False when the copy of the right half cannot be had.
bool interleaveHalves(Sound& sound, std::size_t frames)
{
    ByteBlock right;
    if (!right.resize(frames)) return false;
    BlockLock block(sound);
    if (!block) return false;
    uint8_t* data = block.data();
    std::copy_n(data + frames, frames, right.data());
    // From the last frame back: frame i's slots (2i, 2i + 1) never cover a left sample
    // still to be moved (those lie below i).
    for (std::size_t i = frames; i-- > 0;) {
        data[2 * i] = data[i];
        data[2 * i + 1] = right.data()[i];
    }
    return true;
}

uint16_t readSvx(Sound& sound, InputFile& file)
{
    uint8_t word[4];
    if (!file.read(word, 4)) return file.size() < 4 ? LoadError::WrongType : LoadError::ReadFailed;
    if (readBE32(word) != kForm) return LoadError::WrongType;
    if (!file.read(word, 4)) return LoadError::ReadFailed;
    if (!file.read(word, 4)) return LoadError::ReadFailed;
    if (readBE32(word) != k8svx) return LoadError::WrongType;

    const auto capacity = static_cast<std::size_t>(file.size());
    if (!sound.setBlockBytes(capacity)) return LoadError::NoMemory;
    auto kept = makeNothrow<Svx8Preserved>();
    if (!kept) return LoadError::NoMemory;
    int64_t rate = 0;
    uint64_t sampleBytes = 0;
    bool haveHeader = false;
    bool haveBody = false;
    {
        BlockLock block(sound);
        if (!block) return LoadError::NoMemory;
        int64_t remaining = static_cast<int64_t>(file.size()) - 12;
        while (file.read(word, 4)) {
            const uint32_t id = readBE32(word);
            uint8_t sizeBytes[4];
            if (!file.read(sizeBytes, 4)) return LoadError::ReadFailed;
            uint32_t size = readBE32(sizeBytes);
            remaining -= 8;
            if (remaining < 0) return LoadError::Corrupt;
            if (size > remaining) {
                // A file cut short inside its sound data keeps the samples it holds.
                if (id != kBody) return LoadError::Corrupt;
                size = static_cast<uint32_t>(remaining);
                sound.truncatedFile = true;
            }
            remaining -= size;
            const uint64_t next = file.position() + size;
            if (id == kVhdr) {
                if (size < 20) return LoadError::Corrupt;
                if (!file.read(kept->header.data(), 20)) return LoadError::ReadFailed;
                if (kept->header[15] != 0)
                    return refuseEncoding(sound, kept->header[15] == 1   ? "Amiga 8SVX, Fibonacci-delta"
                                                 : kept->header[15] == 2 ? "Amiga 8SVX, exponential-delta"
                                                                         : "Amiga 8SVX, compressed");
                haveHeader = true;
                if (rate == 0) rate = readBE16(kept->header.data() + 12);
            } else if (id == kBody) {
                if (size > capacity - sampleBytes) return LoadError::Corrupt;
                if (!file.read(block.data() + sampleBytes, size)) return LoadError::ReadFailed;
                sampleBytes += size;
                haveBody = true;
            } else {
                const auto* kind = std::find(std::begin(kKeptIds), std::end(kKeptIds), id);
                const auto k = static_cast<std::size_t>(kind - std::begin(kKeptIds));
                if (kind != std::end(kKeptIds) && !kept->present[k]) {
                    if (!kept->chunks[k].resize(size)) return LoadError::NoMemory;
                    if (!file.read(kept->chunks[k].data(), size)) return LoadError::ReadFailed;
                    kept->sizes[k] = static_cast<int32_t>(size);
                    kept->present[k] = true;
                }
            }
            file.seek(next);
            // An odd-sized chunk is followed by a zero pad byte; files that leave it out
            // go straight on with the next id, which never starts with a zero byte.
            if ((size & 1u) != 0 && remaining > 0) {
                uint8_t pad = 0xFF;
                if (file.readAt(next, &pad, 1) && pad == 0) {
                    file.seek(next + 1);
                    remaining -= 1;
                }
            }
        }
    }
    file.close();
    if (!haveHeader || rate == 0) return LoadError::Corrupt;
    // A "BODY" of no bytes is an empty sound.
    if (!haveBody) return LoadError::NoData;
    if (sampleBytes >= static_cast<uint64_t>(INT32_MAX)) return LoadError::NoMemory;
    const bool stereo = isStereo(*kept);
    const uint64_t frames = stereo ? sampleBytes / 2 : sampleBytes;
    if (stereo && !interleaveHalves(sound, static_cast<std::size_t>(frames))) return LoadError::NoMemory;
    sound.frameCount = static_cast<int32_t>(frames);
    sound.channels = stereo ? 2 : 1;
    sound.blockAlign = sound.channels;
    sound.bitsPerSample = 8;
    sound.sampleRate = static_cast<int32_t>(rate);
    // A failed reduction keeps the larger block.
    sound.setBlockBytes(static_cast<std::size_t>(frames + 1) * sound.channels);
    sound.format = SoundFormat::Signed8;
    signed8ToWorking(sound);
    sound.preserved = std::move(kept);
    finishLoad(sound, SoundFileType::Amiga8svx);
    return LoadError::Success;
}

bool putBE32(ByteSink& sink, uint32_t v)
{
    uint8_t b[4];
    writeBE32(b, v);
    return put(sink, b, 4);
}

// Writes the body of a stereo sound: every left sample, then every right one, each by
// the encoding's rule, through a buffer.
bool writePlanar(Sound& sound, int encoding, ByteSink& sink)
{
    constexpr std::size_t kPiece = 16384;
    ByteBlock buffer;
    if (!buffer.resize(kPiece)) return false;
    const auto frames = static_cast<std::size_t>(sound.frameCount);
    const int total = static_cast<int>(std::min<std::size_t>(2 * frames, INT32_MAX));
    beginProgress("Converting & Saving", total);
    bool ok = true;
    withWidth(sound, [&](auto w) {
        using W = decltype(w);
        BlockLock block(sound);
        if (!block && frames > 0) {
            ok = false;
            return;
        }
        const auto* samples = block.template samples<W>();
        for (std::size_t channel = 0; channel < 2 && ok; ++channel) {
            for (std::size_t first = 0; first < frames && ok; first += kPiece) {
                const std::size_t n = std::min(kPiece, frames - first);
                std::size_t filled = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const int32_t v = W::to16(samples[2 * (first + i) + channel]);
                    filled += static_cast<std::size_t>(encodeFrame(v, v, encoding, buffer.data() + filled, 1));
                }
                ok = put(sink, buffer.data(), filled);
                updateProgress(static_cast<int>(std::min<std::size_t>(channel * frames + first + n, INT32_MAX)));
            }
        }
    });
    endProgress();
    return ok;
}

}  // namespace

void Svx8File::read(Sound& sound, const std::string& path)
{
    InputFile file;
    if (!openForReading(sound, path, file)) return;
    if (sound.is16()) {  // 8SVX sounds are held at 8 bits only
        failLoad(sound, LoadError::WrongType);
        return;
    }
    file.setReadAhead(true);  // the chunks are walked a header at a time
    const uint16_t code = readSvx(sound, file);
    if (code != LoadError::Success) failLoad(sound, code);
}

namespace {

// Whether a kept chunk goes back into a file of this layout: all of them but a "CHAN"
// that says the other (a stereo sound saved as mono must not claim two channels).
bool keepsChunk(const Svx8Preserved* kept, int k, bool stereo)
{
    if (kept == nullptr || !kept->present[k]) return false;
    return k != kChan || isStereo(*kept) == stereo;
}

// The body's bytes: one per sample, a stereo sound's two channels one after the other.
int64_t bodyBytes(Sound& sound, int encoding, bool stereo)
{
    if (stereo) return 2 * int64_t{sound.frameCount};
    SampleWriter writer(sound);
    if (!writer.configure(sound.sampleRate, encoding, 1)) return -1;
    return writer.totalBytes();
}

// The FORM chunk's size: everything after its 8-byte header. A stereo body always gets a
// "CHAN" saying so.
int64_t formBytes(const Sound& sound, int64_t total, bool stereo)
{
    const auto* kept = keptFrom<Svx8Preserved>(sound, SoundFileType::Amiga8svx);
    int64_t formSize = 4 + 28 + 8 + total + (total & 1);
    for (int k = 0; k < Svx8Preserved::kKeptKinds; ++k)
        if (keepsChunk(kept, k, stereo)) formSize += 8 + kept->sizes[k] + (kept->sizes[k] & 1);
    if (stereo && !keepsChunk(kept, kChan, stereo)) formSize += 12;
    return formSize;
}

// IFF chunk sizes are signed 32-bit numbers.
constexpr int64_t kLargestForm = 0x7FFFFFFF;

// Two channels only when asked for and the sound has them; otherwise the mono mix.
bool writesStereo(const Sound& sound, int channels) { return channels == 2 && sound.channels == 2; }

}  // namespace

bool Svx8File::write(Sound& sound, int encoding, int channels, ByteSink& sink)
{
    if (sound.sampleRate < 1 || sound.sampleRate > kHighestRate) return false;
    if (bytesPerSample(encoding) == 0) return false;
    const bool stereo = writesStereo(sound, channels);
    SampleWriter writer(sound);
    if (!writer.configure(sound.sampleRate, encoding, 1)) return false;
    const int64_t total = stereo ? 2 * int64_t{sound.frameCount} : writer.totalBytes();
    const int64_t formSize = formBytes(sound, total, stereo);
    if (formSize > kLargestForm) return false;

    const auto* kept = keptFrom<Svx8Preserved>(sound, SoundFileType::Amiga8svx);
    uint8_t vhdr[20] = {};
    if (kept != nullptr) {
        std::copy(kept->header.begin(), kept->header.end(), vhdr);
    } else {
        vhdr[14] = 1;                    // octaves
        writeBE32(vhdr + 16, 0x10000);   // volume 1.0
    }
    writeBE32(vhdr, static_cast<uint32_t>(sound.frameCount));  // frames of one channel
    writeBE16(vhdr + 12, static_cast<uint16_t>(sound.sampleRate));
    vhdr[15] = 0;

    const uint8_t pad = 0;
    if (!putBE32(sink, kForm) || !putBE32(sink, static_cast<uint32_t>(formSize)) ||
        !putBE32(sink, k8svx) || !putBE32(sink, kVhdr) || !putBE32(sink, 20) || !put(sink, vhdr, 20))
        return false;
    for (int k = 0; k < Svx8Preserved::kKeptKinds; ++k) {
        if (!keepsChunk(kept, k, stereo)) continue;
        const auto size = static_cast<uint32_t>(kept->sizes[k]);
        if (!putBE32(sink, kKeptIds[k]) || !putBE32(sink, size) ||
            !put(sink, kept->chunks[k].data(), size) || ((size & 1u) && !put(sink, &pad, 1)))
            return false;
    }
    if (stereo && !keepsChunk(kept, kChan, stereo) &&
        (!putBE32(sink, kKeptIds[kChan]) || !putBE32(sink, 4) || !putBE32(sink, kStereo)))
        return false;
    if (!putBE32(sink, kBody) || !putBE32(sink, static_cast<uint32_t>(total))) return false;
    if (stereo) {
        if (!writePlanar(sound, encoding, sink)) return false;
    } else {
        writer.setOutput(&sink, true);
        if (!writer.write(total)) return false;
    }
    return (total & 1) == 0 || put(sink, &pad, 1);
}

SaveStatus Svx8File::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    if (sound.sampleRate > kHighestRate)
        return refuseSave(path, "an 8SVX file holds rates up to 65535 Hz; resample the sound first");
    if (sound.sampleRate >= 1) {
        const bool stereo = writesStereo(sound, channels);
        const int64_t total = bodyBytes(sound, encoding, stereo);
        if (total >= 0 && formBytes(sound, total, stereo) > kLargestForm)
            return refuseSave(path, "the sound is too long for an 8SVX file, which holds at most 2 GiB");
    }
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

}  // namespace sonorell
