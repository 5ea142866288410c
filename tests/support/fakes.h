#pragma once
// Fakes for the program-wide references, and small helpers shared by the tests.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/services.h"
#include "core/sound.h"

namespace sonorell::testing {

// Records every progress call.
class RecordingProgress final : public ProgressSink {
public:
    struct Event {
        char kind;  // 'b' begin, 'u' update, 'e' end
        std::string caption;
        int32_t value;
    };
    void progressShown(std::string_view caption, int32_t total) override;
    void progressMoved(int32_t position, int32_t total) override;
    void progressEnded() override;
    std::vector<Event> events;
    int count(char kind) const;
};

// Records every message; answers from a script (then the safe answer).
class RecordingMessages final : public MessageSink {
public:
    struct Message {
        std::string caption;
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
    };
    Answer showMessage(std::string_view caption, std::string_view text, MessageButtons buttons,
                       MessageIcon icon) override;
    std::vector<Message> messages;
    std::deque<Answer> answers;
};

// A player whose state the test sets; counts stops.
class FakePlayer final : public PlaybackInterlock {
public:
    bool isPlayingSound(const Sound& sound) const override { return playing && current == &sound; }
    void stopDevice(bool) override { ++stops; playing = false; }
    bool currentSoundIs(const Sound& sound) const override { return current == &sound; }
    void clearCurrentSound() override { current = nullptr; ++clears; }
    const Sound* current = nullptr;
    bool playing = false;
    int stops = 0;
    int clears = 0;
};

// A fresh directory removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes `configHome`/sonorell/sonorell.ini an empty settings file unless one is there: a
// file that predates the newer options, so each of them keeps its first behaviour. The
// tests of that behaviour point XDG_CONFIG_HOME at `configHome`; a test of a new default
// uses a folder without the file instead.
void writeClassicSettings(const std::filesystem::path& configHome);

// A sound of the given width filled frame by frame from 16-bit values (8-bit sounds take
// (v >> 8) + 128, the wider widths W::from16(v)). Markers span the whole sound.
std::unique_ptr<Sound> makeTestSound(SampleWidth width, int channels, int32_t rate,
                                     const std::vector<int32_t>& interleaved16);
// The working samples as 16-bit values (8-bit: (b − 128) × 256; wider: rounded, W::to16).
std::vector<int32_t> samplesOf(Sound& sound);
// The raw bytes of the first frameCount frames.
std::vector<uint8_t> blockBytes(Sound& sound);

// Runs a shell command; returns its exit status. Output goes to the test log.
int runCommand(const std::string& command);
// Whether a program is on the PATH (peers such as sox and sndfile-convert).
bool haveProgram(const std::string& name);
// The same as an assertion: a test that needs a peer fails (never skips) without it,
// since ./test installs the peers. Use as ASSERT_TRUE(peerInstalled("sox")).
::testing::AssertionResult peerInstalled(const std::string& name);
std::vector<uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The same for text files.
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace sonorell::testing
