#pragma once
// One run of the command-line tool: the sound, the in-process clipboard, the options,
// and the token stream the commands read their arguments from.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sound.h"
#include "formats/open_sound.h"
#include "formats/read_width.h"

namespace sonorell::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct RawParameters {
    int encoding = 0;
    int channels = 1;
    int32_t rate = 11025;
};

struct Options {
    SampleWidth width = SampleWidth::Bits16;
    // The "Full Precision" setting: files open at the width that holds their samples.
    ReadWidth reading = ReadWidth::Preferred;
    // --quality: the lossy exports' quality 0 .. 10, or libsndfile's own.
    int quality = kDefaultExportQuality;
    std::optional<RawParameters> raw;
    bool quiet = false;
    bool yes = false;
};

// Thrown inside the tool only (never by the engine) to end the run with a status.
struct Stop {
    int status;
    std::string message;  // printed to stderr when not empty
};

class Session {
public:
    Session(Options options, std::vector<std::string> tokens)
        : options_(std::move(options)), tokens_(std::move(tokens)) {}

    const Options& options() const { return options_; }
    std::unique_ptr<Sound> sound;
    std::vector<uint8_t> clipboard;  // a RIFF WAVE image, as the editor's clipboard holds
    std::string inputName;           // what the user named as INPUT
    std::string undoOffReason;       // why undo is off for this run; empty when it is on

    // Token stream.
    bool atEnd() const { return next_ >= tokens_.size(); }
    const std::string& peek() const { return tokens_[next_]; }
    std::string take(const char* what);       // a required argument
    std::optional<std::string> takeIf(bool (*accept)(const std::string&));
    int32_t takeInt(const char* what);
    double takeReal(const char* what);

    [[noreturn]] static void usage(const std::string& message) { throw Stop{kUsage, message}; }
    [[noreturn]] static void fail(const std::string& message = {}) { throw Stop{kFailed, message}; }

private:
    Options options_;
    std::vector<std::string> tokens_;
    std::size_t next_ = 0;
};

// Whole-number and real parsing in the C locale; nullopt when the text is not exactly one.
std::optional<int64_t> parseInteger(const std::string& text);
std::optional<double> parseReal(const std::string& text);

}  // namespace sonorell::cli
