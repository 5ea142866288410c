#pragma once
// Small helpers shared by the format readers and writers.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/sound.h"
#include "formats/file_io.h"
#include "formats/save_status.h"

namespace sonorell::formats_detail {

// Leaves the sound unusable with `code`: no block, no cues, no kept header data.
inline void failLoad(Sound& sound, uint16_t code)
{
    sound.error = code;
    sound.releaseBlock();
    sound.frameCount = 0;
    sound.cues.clear();
    sound.preserved.reset();
}

// The common end of a successful read.
inline void finishLoad(Sound& sound, uint16_t fileType)
{
    sound.setChannelMode(0);
    sound.startMarker = 0;
    sound.viewStart = 0;
    sound.finishMarker = sound.frameCount - 1;
    sound.viewEnd = sound.frameCount - 1;
    sound.error = LoadError::Success;
    sound.fileType = fileType;
    sound.refusal.clear();
}

// Refuses a recognised file whose encoding is not read: "<what>: this encoding is not
// supported." Returns the code to leave (7).
inline uint16_t refuseEncoding(Sound& sound, std::string_view what)
{
    try {
        sound.refusal = std::string(what) + ": this encoding is not supported.";
    } catch (const std::bad_alloc&) {
        sound.refusal.clear();
    }
    return LoadError::Unsupported;
}

// Refuses a file of more channels than mono and stereo. Returns the code to leave (7).
inline uint16_t refuseChannels(Sound& sound, long channels)
{
    try {
        sound.refusal = "This file has " + std::to_string(channels) +
                        " channels; Sonorell edits mono and stereo sounds.";
    } catch (const std::bad_alloc&) {
        sound.refusal.clear();
    }
    return LoadError::Unsupported;
}

// Sets the file name and opens the file: false with error 4 or 1 set.
inline bool openForReading(Sound& sound, const std::string& path, InputFile& file)
{
    if (!sound.setFileName(path)) return false;
    if (!file.open(path)) {
        sound.error = LoadError::CannotOpen;
        return false;
    }
    return true;
}

// Writes a sound to `path` through a SafeFileWriter that replaces the target only when
// `writeBody` succeeded; the old file is untouched otherwise. A body that fails without
// a failed write could not convert the sound (memory ran short, or the format does not
// hold the encoding asked for).
template <class WriteBody>
SaveStatus writeFileSafely(const std::string& path, WriteBody&& writeBody)
{
    SafeFileWriter file;
    if (!file.open(path)) return file.status();
    if (!writeBody(static_cast<SeekableSink&>(file))) {
        const bool converting = !file.failed();
        if (converting) file.fail("the sound could not be converted to this format and encoding");
        SaveStatus status = file.status();
        if (converting) status.errorNumber = ENOMEM;  // most likely memory ran short
        file.abandon();
        if (status.keptCopy.empty()) status.keptCopy = file.status().keptCopy;
        return status;
    }
    file.commit();
    return file.status();
}

// A save refused before anything is written: the sound does not fit the format.
inline SaveStatus refuseSave(const std::string& path, std::string cause)
{
    SaveStatus status = SaveStatus::failure(path, std::move(cause));
    struct stat info {};
    status.targetExisted = ::stat(path.c_str(), &info) == 0;
    return status;
}

// Opens `path` for a reader and runs it; a non-zero code leaves the sound unusable.
template <class Reader>
void readFile(Sound& sound, const std::string& path, Reader&& reader)
{
    InputFile file;
    if (!openForReading(sound, path, file)) return;
    file.setReadAhead(true);  // headers and blocks are walked a few bytes at a time
    const uint16_t code = reader(file);
    if (code != LoadError::Success) failLoad(sound, code);
}

// Writes a whole buffer to a sink; false when it is short.
inline bool put(ByteSink& sink, const void* data, std::size_t size)
{
    return size == 0 || sink.write(data, size) == size;
}

template <class T, class... Args>
std::unique_ptr<T> makeNothrow(Args&&... args)
{
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The kept header data of a sound when it came from `fileType` and is of type T.
template <class T>
const T* keptFrom(const Sound& sound, uint16_t fileType)
{
    if (sound.fileType != fileType) return nullptr;
    return dynamic_cast<const T*>(sound.preservedInfo());
}

}  // namespace sonorell::formats_detail
