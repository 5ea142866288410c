/*
 * Builds the status texts of a sound window from a Sound's fields with snprintf and fixed words,
 * so each field can be rebuilt alone. statusFields assembles all nine from the same helpers
 * (lengthText, selectionFields, zoomText) that callers use to refresh fields 6 and 7 or field 8
 * after a marker or zoom change. Nothing is cached: every call reads the sound afresh.
 */
#include "view/status_text.h"

#include <cinttypes>
#include <cstdio>

#include "core/encodings.h"
#include "core/sound.h"
#include "program/field_checks.h"
#include "program/services.h"

namespace sonorell::view {

namespace {

std::string bytesText(int64_t bytes)
{
    char text[32];
    // PRId64 gives the right conversion for int64_t on every platform; 32 characters hold the
    // longest 64-bit value with the word.
    std::snprintf(text, sizeof text, "%" PRId64 " bytes", bytes);
    return text;
}

int64_t blockFrames(const Sound& sound)
{
    // An empty sound reads as a zero-length block whatever its markers hold. Otherwise the markers
    // are inclusive, so start 100 and finish 199 give 100 frames, counted in 64 bits.
    if (sound.frameCount <= 0) return 0;
    return int64_t{sound.finishMarker} - sound.startMarker + 1;
}

std::string channelText(const Sound& sound)
{
    // Any mode other than left or right falls back to the channel count, so a stereo sound editing
    // both channels reads "Stereo".
    switch (sound.channelMode) {
    case kLeftChannel: return "Left";
    case kRightChannel: return "Right";
    default: return sound.channels >= 2 ? "Stereo" : "Mono";
    }
}

}  // namespace

std::string lengthText(int64_t frames, int32_t rate)
{
    // Truncated to whole hundredths before printing: 88200 frames at 44100 Hz give 200, printed as
    // "2.00s".
    const int64_t hundredths = frames * 100 / (rate > 0 ? rate : 1);
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64 "s", hundredths / 100, hundredths % 100);
    return text;
}

std::string zoomText(double ratio, bool empty, int graphWidth)
{
    if (empty) return "Undefined";
    // A ratio of 0 or less is replaced only when a width is given and the setting is on; otherwise
    // it is printed as it stands.
    if (ratio <= 0 && graphWidth > 0 && services().correctedTexts) ratio = 1.0 / graphWidth;
    return formatRealForDisplay(ratio < 1 ? "Zoom:  1 : %.5G" : "Zoom:  1 : %-8G", ratio);
}

std::vector<std::string> shorterZoomTexts(std::string_view text)
{
    std::vector<std::string> forms;
    const auto colon = text.rfind(':');
    // A text not starting with "Zoom:" gives an empty list. The number is what follows the last
    // colon, trimmed of spaces: "Zoom:  1 : 10      " gives "10".
    if (text.rfind("Zoom:", 0) != 0 || colon == std::string_view::npos) return forms;
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return std::string(s);
    };
    const std::string number = trimmed(text.substr(colon + 1));
    forms.push_back("Zoom: 1 : " + number);
    forms.push_back("1 : " + number);
    forms.push_back(number);
    return forms;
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
    // No graph width is passed, so the corrected one-frame reading of zoomText never applies to
    // this field.
    f[8] = zoomText(ratio, sound.frameCount <= 0);
    return f;
}

StatusFields deadWindowFields()
{
    StatusFields f;
    // Every other field stays an empty string.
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
