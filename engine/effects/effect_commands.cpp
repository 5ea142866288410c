#include "effects/effect_commands.h"

#include <cmath>
#include <cstdio>

#include "program/services.h"
#include "core/sound.h"

namespace sonorell {

namespace {

bool report(bool ok, std::string_view caption, std::string_view text)
{
    if (!ok) showMessage(caption, text, MessageButtons::Ok, MessageIcon::Exclamation);
    return ok;
}

constexpr FilterTable kFilterTables[] = {
    {7, 14, {362, 2173, 5433, 7243, 5433, 2173, 362}, {16384, -5834, 13517, -2804, 2073, -190, 33}},
    {5, 13, {84, 335, 502, 335, 84, 0, 0}, {8192, -16125, 14220, -5935, 986, 0, 0}},
    {4, 14, {12389, -36250, 36250, -12389, 0, 0, 0}, {16384, -39004, 32522, -9367, 0, 0, 0}},
    {4, 14, {8251, -20991, 20991, -8251, 0, 0, 0}, {16384, -22243, 15733, -4124, 0, 0, 0}},
};

}  // namespace

// ---------------------------------------------------------------- labels

std::string formatRealValue(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%3.3f", value);
    return text;
}

std::string integerPromptLabel(std::string_view fieldName, std::string_view unit, const IntRangeSpec& spec)
{
    return std::string(fieldName) + " (" + std::to_string(spec.minimum) + " - " +
           std::to_string(spec.maximum) + std::string(unit) + "):";
}

std::string realPromptLabel(std::string_view fieldName, std::string_view unit, const RealRangeSpec& spec)
{
    return std::string(fieldName) + " (" + formatRealValue(spec.minimum) + " - " +
           formatRealValue(spec.maximum) + std::string(unit) + "):";
}

RememberedValues& rememberedValues()
{
    static RememberedValues values;
    return values;
}

const FilterTable& filterTable(FilterKind kind)
{
    return kFilterTables[static_cast<int>(kind)];
}

int32_t transposedRate(int32_t rate, int originalIndex, int newIndex)
{
    const double semitones = originalIndex - newIndex;
    const double value = std::trunc(static_cast<double>(rate) * std::pow(2.0, semitones / 12.0) + 0.5);
    if (!(value >= 0.0)) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------- commands

bool changeVolumeCommand(Sound& sound, int32_t percent)
{
    return percentVolumeRange.accepts(percent) && changeVolume(sound, percent);
}

bool maximizeCommand(Sound& sound) { return maximize(sound); }

bool fadeOutCommand(Sound& sound, int32_t fadePercent)
{
    return fadeRange.accepts(fadePercent) && fadeOut(sound, fadePercent);
}

bool fadeInCommand(Sound& sound, int32_t initialPercent)
{
    return initialVolumeRange.accepts(initialPercent) && fadeIn(sound, initialPercent);
}

bool invertCommand(Sound& sound) { return invert(sound); }

bool silenceCommand(Sound& sound) { return silenceBlock(sound); }

bool offsetCommand(Sound& sound, double offset)
{
    return offsetRange.accepts(offset) && applyOffset(sound, offset);
}

bool offsetCommand(Sound& sound)
{
    if (!effectBlockIsValid(sound)) return false;
    return applyOffset(sound, measureOffset(sound));
}

bool shapeCommand(Sound& sound, const Envelope& envelope) { return shapeVolume(sound, envelope); }

bool panCommand(Sound& sound, const Envelope& envelope) { return pan(sound, envelope); }

bool reverseCommand(Sound& sound) { return reverse(sound); }

bool exchangeChannelsCommand(Sound& sound) { return exchangeChannels(sound); }

bool echoCommand(Sound& sound, double delaySeconds, int32_t volumePercent, bool reverb)
{
    if (!effectBlockIsValid(sound) || !echoDelayRange.accepts(delaySeconds) ||
        !percentVolumeRange.accepts(volumePercent)) {
        return false;
    }
    if (reverb && volumePercent > 100 &&
        showMessage(effect_messages::reverbCaption, effect_messages::reverbQuestion,
                    MessageButtons::OkCancel, MessageIcon::Exclamation) != Answer::Ok) {
        return false;
    }
    return report(echo(sound, delaySeconds, volumePercent, reverb), effect_messages::echoCaption,
                  effect_messages::echoText);
}

bool mechanizeCommand(Sound& sound, int32_t quality)
{
    return qualityRange.accepts(quality) && mechanize(sound, quality);
}

bool interpolateCommand(Sound& sound) { return interpolate(sound); }

bool filterCommand(Sound& sound, FilterKind kind)
{
    if (!effectBlockIsValid(sound)) return false;
    const FilterTable& t = filterTable(kind);
    return report(filter(sound, t.taps, t.feedback, t.feedForward, t.shift),
                  effect_messages::filtersCaption, effect_messages::filtersText);
}

bool resampleCommand(Sound& sound, int32_t newRate, bool withInterpolation)
{
    if (!rateRange.accepts(newRate) || sound.sampleRate < 1) return false;
    return report(resample(sound, newRate, withInterpolation), effect_messages::resampleCaption,
                  effect_messages::resampleText);
}

bool playbackRateCommand(Sound& sound, int32_t rate)
{
    if (!rateRange.accepts(rate)) return false;
    sound.setRate(rate);
    return true;
}

bool transposeCommand(Sound& sound, int originalIndex, int newIndex)
{
    constexpr int last = static_cast<int>(kNoteNames.size()) - 1;
    if (originalIndex < 0 || originalIndex > last || newIndex < 0 || newIndex > last) return false;
    const int32_t oldRate = sound.sampleRate;
    if (oldRate < 1) return false;
    const int32_t rate = transposedRate(oldRate, originalIndex, newIndex);
    if (!report(resample(sound, rate, true), effect_messages::transposeCaption,
                effect_messages::transposeText)) {
        return false;
    }
    // Put the old rate label back, only when Resample changed it: a change too small to
    // resample (or a refused snapshot) leaves the sound, and its modified flag, as it was.
    if (sound.sampleRate != oldRate) sound.setRate(oldRate);
    return true;
}

}  // namespace sonorell
