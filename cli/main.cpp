// sonorell-cli: runs the editor's commands on one sound, left to right.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "program/services.h"
#include "program/settings.h"
#include "program/termination.h"
#include "edit/undo_store.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "cli/session.h"
#include "cli/terminal.h"

using namespace sonorell;
using namespace sonorell::cli;

namespace {

constexpr int32_t kRawRateMin = 4000;
constexpr int32_t kRawRateMax = 48000;

RawParameters parseRaw(const std::string& text)
{
    const auto c1 = text.find(',');
    const auto c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
    if (c2 == std::string::npos) Session::usage("--raw takes ENCODING,CHANNELS,RATE");
    RawParameters raw;
    const auto encoding = encodingByName(text.substr(0, c1));
    const auto channels = parseInteger(text.substr(c1 + 1, c2 - c1 - 1));
    if (!encoding || *encoding == 13) Session::usage("unknown raw encoding: " + text.substr(0, c1));
    if (!channels || (*channels != 1 && *channels != 2)) Session::usage("raw channels must be 1 or 2");
    raw.encoding = *encoding;
    raw.channels = static_cast<int>(*channels);
    // The raw dialog's rate field: "Rate", 4000 to 48000.
    raw.rate = checkedLong("Rate", text.substr(c2 + 1), kRawRateMin, kRawRateMax);
    return raw;
}

int run(int argc, char** argv)
{
    // The options' own checks (--raw's rate) speak before the run's messages are set up.
    StderrMessages early(false);
    services().messages = &early;
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageText().c_str(), stdout);
            return kOk;
        }
        if (arg == "--") {  // the options end; INPUT may start with "-"
            ++i;
            break;
        }
        if (arg == "--quiet") options.quiet = true;
        else if (arg == "--yes") options.yes = true;
        else if (arg == "--width" && i + 1 < argc) {
            const std::string w = argv[++i];
            if (w == "8") options.width = SampleWidth::Bits8;
            else if (w == "16") options.width = SampleWidth::Bits16;
            else Session::usage("--width takes 8 or 16");
        } else if (arg == "--raw" && i + 1 < argc) {
            options.raw = parseRaw(argv[++i]);
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            Session::usage("unknown option: " + arg);
        } else {
            break;
        }
    }
    if (i >= argc) Session::usage("no INPUT given");
    const std::string input = argv[i++];
    std::vector<std::string> tokens(argv + i, argv + argc);

    StderrMessages messages(options.yes);
    ProgressBar bar;
    services().messages = &messages;
    if (!options.quiet && isatty(STDERR_FILENO)) services().progress = &bar;
    // The undo store and its setting, as the editor has them: "Undo" from sonorell.ini,
    // the snapshot in a temporary file recorded there while this run lives.
    SettingsStore settings;
    FramePlacement placement;
    AppOptions appOptions;
    double userZoom = 0;
    DisplayColours colours;
    loadSettings(settings, placement, appOptions, userZoom, colours);
    applyTextSettings(appOptions);
    if (const auto problem = settings.problem()) showMessage(SettingsStore::kProblemCaption, *problem);
    // A snapshot only serves a later "undo" or "redo": a run that never asks for one makes
    // no undo file, which spares a copy of every changed frame on disk and leaves the
    // settings file as it was. With "Undo Levels" above 1 the run keeps a history of that
    // many levels for its sound, in the undo file and in memory only.
    const bool undoAsked = std::find(tokens.begin(), tokens.end(), "undo") != tokens.end() ||
                           std::find(tokens.begin(), tokens.end(), "redo") != tokens.end();
    std::unique_ptr<UndoStore> undo;
    if (appOptions.allowUndo && undoAsked) {
        UndoStore::Options undoOptions;
        undoOptions.limits = undoLimitsOf(appOptions);
        undo = UndoStore::create(settings, nullptr, undoOptions);
    }
    services().undo = undo.get();
    services().allowUndo = undo != nullptr;

    Session session(options, std::move(tokens));
    if (!appOptions.allowUndo) session.undoOffReason = "the Undo setting is 0";
    else if (undoAsked && !undo)
        session.undoOffReason = "no undo file can be made in " + UndoStore::defaultTempDirectory().string();
    openInput(session, input);

    while (!session.atEnd()) {
        const std::string name = session.take("command");
        const uint32_t refused = services().refusedSnapshots;
        if (!runCommand(name, session)) Session::usage("unknown command: " + name);
        // A command the user declined (no snapshot, no going on) ends the run like one
        // that failed: nothing after it may act on a sound it left unchanged.
        if (services().refusedSnapshots != refused) Session::fail(name + " was not carried out");
    }
    session.sound.reset();
    services().undo = nullptr;
    return kOk;
}

}  // namespace

int main(int argc, char** argv)
{
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT remove a save's temporary file and the undo file, then
    // end the run with 128 + the signal's number.
    installTerminationHandlers();
    try {
        const int status = run(argc, argv);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "sonorell-cli: cannot write to standard output: %s\n", std::strerror(errno));
            return kFailed;
        }
        return status;
    } catch (const Stop& stop) {
        if (!stop.message.empty()) std::fprintf(stderr, "sonorell-cli: %s\n", stop.message.c_str());
        if (stop.status == kUsage) std::fputs("Try 'sonorell-cli --help'.\n", stderr);
        services() = Services{};
        return stop.status;
    }
}
