#include "view/status_text.h"

#include <cinttypes>
#include <cstdio>

#include "core/encodings.h"
#include "core/sound.h"
#include "program/field_checks.h"

namespace sonorell::view {

namespace {

std::string bytesText(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 " bytes", bytes);
    return text;
}

int64_t blockFrames(const Sound& sound)
{
    if (sound.frameCount <= 0) return 0;
    return int64_t{sound.finishMarker} - sound.startMarker + 1;
}

std::string channelText(const Sound& sound)
{
    switch (sound.channelMode) {
    case kLeftChannel: return "Left";
    case kRightChannel: return "Right";
    default: return sound.channels >= 2 ? "Stereo" : "Mono";
    }
}

}  // namespace

std::string lengthText(int64_t frames, int32_t rate)
{
    const int64_t hundredths = frames * 100 / (rate > 0 ? rate : 1);
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64 "s", hundredths / 100, hundredths % 100);
    return text;
}

std::string zoomText(double ratio, bool empty)
{
    if (empty) return "Undefined";
    return formatRealForDisplay(ratio < 1 ? "Zoom:  1 : %.5G" : "Zoom:  1 : %-8G", ratio);
}

std::string zoomFieldText(const Sound& sound, double ratio, int amplitudeZoom, TimeFormat format,
                          std::optional<int64_t> pointer)
{
    const bool empty = sound.frameCount <= 0;
    std::string text = zoomText(ratio, empty);
    if (empty) return text;
    if (amplitudeZoom > 1) text += "  \u00D7" + std::to_string(amplitudeZoom);
    if (format == TimeFormat::Classic) return text;
    const int32_t rate = sound.sampleRate;
    text += "   Block " + formatTime(sound.startMarker, rate, format) + " - " +
            formatTime(sound.finishMarker, rate, format);
    if (pointer) text += "   Pointer " + formatTime(*pointer, rate, format);
    return text;
}

std::string_view modifiedText(bool modified) { return modified ? "Changed" : "Original"; }

std::array<std::string, 2> selectionFields(const Sound& sound)
{
    const int64_t frames = blockFrames(sound);
    return {bytesText(int64_t{sound.blockAlign} * frames), lengthText(frames, sound.sampleRate)};
}

StatusFields statusFields(const Sound& sound, double ratio)
{
    StatusFields f;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%" PRId32 " Hz", sound.sampleRate);
    f[0] = rate;
    f[1] = bytesText(int64_t{sound.blockAlign} * sound.frameCount);
    f[2] = lengthText(sound.frameCount, sound.sampleRate);
    f[3] = modifiedText(sound.modified);
    f[4] = describeFormat(sound.fileType, sound.format, sound.workingBits());
    if (sound.lowerQuality) f[4] += "(lower quality) ";
    f[5] = channelText(sound);
    auto [bytes, length] = selectionFields(sound);
    f[6] = std::move(bytes);
    f[7] = std::move(length);
    f[8] = zoomText(ratio, sound.frameCount <= 0);
    return f;
}

StatusFields deadWindowFields()
{
    StatusFields f;
    f[4] = kDeadWindowText;
    return f;
}

std::string windowCaption(int slot, std::string_view title)
{
    return std::to_string(slot + 1) + " - " + std::string(title);
}

std::string closeQuestion(std::string_view title)
{
    return "'" + std::string(title) + "' has changed.\nSave changes before closing?";
}

}  // namespace sonorell::view
