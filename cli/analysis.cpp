// The measuring commands of the command-line tool: "stats" prints the block's levels and
// loudness, "normalize" brings it to a loudness or peak target with one gain.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/normalize.h"
#include "analysis/statistics.h"
#include "cli/commands.h"
#include "effects/effects.h"

namespace sonorell::cli {

namespace {

Sound& soundWithFrames(Session& s, const CommandInfo& info)
{
    if (!s.sound) Session::fail("no sound");
    if (s.sound->frameCount == 0) Session::fail(std::string(info.cliName) + ": the sound is empty");
    return *s.sound;
}

// "stats": key: value lines of the marked block (the whole sound when one frame is marked).
void stats(Session& s, const CommandInfo& info, std::span<const ParamValue>)
{
    Sound& sound = soundWithFrames(s, info);
    const analysis::Measurement m = analysis::measureStatistics(sound);
    if (m.status == analysis::MeasureStatus::Cancelled) Session::fail("stats was cancelled");
    if (!m.ok()) Session::fail(std::string(analysis::kMeasureFailedText));
    for (const analysis::StatisticsLine& line : analysis::statisticsLines(m.stats))
        std::printf("%s: %s\n", line.key.c_str(), line.value.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        Session::fail(std::string("cannot write to standard output: ") + std::strerror(errno));
}

// "normalize lufs TARGET [CEILING]" or "normalize peak TARGET"; the entry's parameters
// are, in order, the word, the loudness target, the peak target and the ceiling.
void normalize(Session& s, const CommandInfo& entry, std::span<const ParamValue>)
{
    Sound& sound = soundWithFrames(s, entry);
    const ParamValue wordValue = takeValue(s, entry.params[0]);
    const auto* wordText = std::get_if<std::string>(&wordValue);
    const std::string_view word = wordText != nullptr ? std::string_view(*wordText) : std::string_view();
    analysis::NormalizeRequest request;
    if (word == "lufs") {
        request.target = analysis::NormalizeTarget::Loudness;
        request.level = std::get<double>(takeValue(s, entry.params[1]));
        const ParamValue ceiling = takeValue(s, entry.params[3]);
        if (const auto* value = std::get_if<double>(&ceiling)) request.ceiling = *value;
    } else if (word == "peak") {
        request.target = analysis::NormalizeTarget::Peak;
        request.level = std::get<double>(takeValue(s, entry.params[2]));
    } else {
        Session::usage("normalize takes lufs or peak: " + std::string(word));
    }
    if (!effectBlockIsValid(sound)) Session::fail("the marked block does not lie inside the sound");
    if (!analysis::normalizeBlock(sound, request)) Session::fail();
}

}  // namespace

void addAnalysisCommands(FrontEndHandlers& handlers)
{
    handlers["stats"] = stats;
    handlers["normalize"] = normalize;
}

}  // namespace sonorell::cli
