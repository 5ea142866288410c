#include "formats/svx8_file.h"

#include <algorithm>

#include "core/encodings.h"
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
                if (kept->header[15] != 0) return LoadError::Unsupported;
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
    sound.frameCount = static_cast<int32_t>(sampleBytes);
    sound.channels = 1;
    sound.blockAlign = 1;
    sound.bitsPerSample = 8;
    sound.sampleRate = static_cast<int32_t>(rate);
    sound.setBlockBytes(sampleBytes + 1);  // a failed reduction keeps the larger block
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

}  // namespace

void Svx8File::read(Sound& sound, const std::string& path)
{
    InputFile file;
    if (!openForReading(sound, path, file)) return;
    if (sound.is16()) {  // 8SVX sounds are held at 8 bits only
        failLoad(sound, LoadError::WrongType);
        return;
    }
    const uint16_t code = readSvx(sound, file);
    if (code != LoadError::Success) failLoad(sound, code);
}

namespace {

// The FORM chunk's size: everything after its 8-byte header.
int64_t formBytes(const Sound& sound, int64_t total)
{
    const auto* kept = keptFrom<Svx8Preserved>(sound, SoundFileType::Amiga8svx);
    int64_t formSize = 4 + 28 + 8 + total + (total & 1);
    if (kept != nullptr) {
        for (int k = 0; k < Svx8Preserved::kKeptKinds; ++k)
            if (kept->present[k]) formSize += 8 + kept->sizes[k] + (kept->sizes[k] & 1);
    }
    return formSize;
}

// IFF chunk sizes are signed 32-bit numbers.
constexpr int64_t kLargestForm = 0x7FFFFFFF;

}  // namespace

bool Svx8File::write(Sound& sound, int encoding, int /*channels*/, ByteSink& sink)
{
    if (sound.sampleRate < 1 || sound.sampleRate > kHighestRate) return false;
    SampleWriter writer(sound);
    if (!writer.configure(sound.sampleRate, encoding, 1)) return false;
    const int64_t total = writer.totalBytes();
    if (bytesPerSample(encoding) == 0) return false;
    const int64_t formSize = formBytes(sound, total);
    if (formSize > kLargestForm) return false;

    const auto* kept = keptFrom<Svx8Preserved>(sound, SoundFileType::Amiga8svx);
    uint8_t vhdr[20] = {};
    if (kept != nullptr) {
        std::copy(kept->header.begin(), kept->header.end(), vhdr);
    } else {
        vhdr[14] = 1;                    // octaves
        writeBE32(vhdr + 16, 0x10000);   // volume 1.0
    }
    writeBE32(vhdr, static_cast<uint32_t>(sound.frameCount));
    writeBE16(vhdr + 12, static_cast<uint16_t>(sound.sampleRate));
    vhdr[15] = 0;

    const uint8_t pad = 0;
    if (!putBE32(sink, kForm) || !putBE32(sink, static_cast<uint32_t>(formSize)) ||
        !putBE32(sink, k8svx) || !putBE32(sink, kVhdr) || !putBE32(sink, 20) || !put(sink, vhdr, 20))
        return false;
    if (kept != nullptr) {
        for (int k = 0; k < Svx8Preserved::kKeptKinds; ++k) {
            if (!kept->present[k]) continue;
            const auto size = static_cast<uint32_t>(kept->sizes[k]);
            if (!putBE32(sink, kKeptIds[k]) || !putBE32(sink, size) ||
                !put(sink, kept->chunks[k].data(), size) || ((size & 1u) && !put(sink, &pad, 1)))
                return false;
        }
    }
    if (!putBE32(sink, kBody) || !putBE32(sink, static_cast<uint32_t>(total))) return false;
    writer.setOutput(&sink, true);
    if (!writer.write(total)) return false;
    return (total & 1) == 0 || put(sink, &pad, 1);
}

SaveStatus Svx8File::write(Sound& sound, int encoding, int channels, const std::string& path)
{
    if (sound.sampleRate > kHighestRate)
        return refuseSave(path, "an 8SVX file holds rates up to 65535 Hz; resample the sound first");
    {
        SampleWriter writer(sound);
        if (sound.sampleRate >= 1 && writer.configure(sound.sampleRate, encoding, 1) &&
            formBytes(sound, writer.totalBytes()) > kLargestForm)
            return refuseSave(path, "the sound is too long for an 8SVX file, which holds at most 2 GiB");
    }
    return writeFileSafely(path, [&](SeekableSink& sink) { return write(sound, encoding, channels, sink); });
}

}  // namespace sonorell
