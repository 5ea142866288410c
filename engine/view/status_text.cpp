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

std::string zoomText(double ratio, bool empty, int graphWidth)
{
    if (empty) return "Undefined";
    if (ratio <= 0 && graphWidth > 0 && services().correctedTexts) ratio = 1.0 / graphWidth;
    return formatRealForDisplay(ratio < 1 ? "Zoom:  1 : %.5G" : "Zoom:  1 : %-8G", ratio);
}

std::string zoomFieldText(const Sound& sound, double ratio, int graphWidth, int amplitudeZoom, TimeFormat format,
                          std::optional<int64_t> pointer)
{
    const bool empty = sound.frameCount <= 0;
    std::string text = zoomText(ratio, empty, graphWidth);
    if (empty) return text;
    if (amplitudeZoom > 1) text += "  \u00D7" + std::to_string(amplitudeZoom);
    if (format == TimeFormat::Classic) return text;
    const int32_t rate = sound.sampleRate;
    text += "   Block " + formatTime(sound.startMarker, rate, format) + " - " +
            formatTime(sound.finishMarker, rate, format);
    if (pointer) text += "   Pointer " + formatTime(*pointer, rate, format);
    return text;
}

std::vector<std::string> shorterZoomTexts(std::string_view text)
{
    std::vector<std::string> forms;
    constexpr std::string_view kOne = " 1 : ";
    const auto one = text.find(kOne);
    if (text.rfind("Zoom:", 0) != 0 || one == std::string_view::npos) return forms;
    // The number, then what zoomFieldText adds after it ("×4", "Block ...", "Pointer ..."),
    // each set off by two spaces or more.
    std::string_view rest = text.substr(one + kOne.size());
    const std::string number(rest.substr(0, rest.find(' ')));
    rest.remove_prefix(number.size());
    std::vector<std::string_view> items;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto gap = rest.find("  ");
        items.push_back(rest.substr(0, gap));
        rest.remove_prefix(gap == std::string_view::npos ? rest.size() : gap);
    }
    auto with = [&](std::string head, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) head += "   " + std::string(items[i]);
        return head;
    };
    // Longest first: the shorter zoom, then the additions dropped from the last.
    forms.push_back(with("Zoom: 1 : " + number, items.size()));
    for (std::size_t count = items.size() + 1; count-- > 0;) forms.push_back(with("1 : " + number, count));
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
    f[4] = describeFormat(sound.fileType, sound.format, sound.width());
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
