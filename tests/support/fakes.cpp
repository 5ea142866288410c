/*
 * Gives the tests recording fakes for progress and messages, a self-removing temporary folder, and
 * helpers that build sounds from 16-bit values and read them back, run shell commands and move
 * whole files. makeTestSound and samplesOf convert each sample through the width type withWidth
 * supplies, so a sound built by one reads back through the other; blockBytes returns the raw bytes
 * instead.
 */
#include "support/fakes.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include <unistd.h>

namespace sonorell::testing {

void RecordingProgress::progressShown(std::string_view caption, int32_t total)
{
    events.push_back({'b', std::string(caption), total});
}
void RecordingProgress::progressMoved(int32_t position, int32_t)
{
    // The total is dropped; only the position is kept, as the value of a 'u' event.
    events.push_back({'u', {}, position});
}
void RecordingProgress::progressEnded() { events.push_back({'e', {}, 0}); }
int RecordingProgress::count(char kind) const
{
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
}

Answer RecordingMessages::showMessage(std::string_view caption, std::string_view text,
                                      MessageButtons buttons, MessageIcon icon)
{
    // Every message is recorded before it is answered, whether the answer comes from the script or
    // not.
    messages.push_back({std::string(caption), std::string(text), buttons, icon});
    // With the script used up, the answer is safeAnswer for these buttons; otherwise answers are
    // taken first in, first out.
    if (answers.empty()) return safeAnswer(buttons);
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sonorell-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder; a failure aborts the
    // test run.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::unique_ptr<Sound> makeTestSound(SampleWidth width, int channels, int32_t rate,
                                     const std::vector<int32_t>& interleaved16)
{
    auto sound = makeSound(width);
    sound->channels = static_cast<uint16_t>(channels);
    sound->sampleRate = rate;
    sound->bitsPerSample = static_cast<uint16_t>(sound->workingBits());
    sound->blockAlign = static_cast<uint16_t>(sound->frameBytes());
    const auto frames = static_cast<int32_t>(interleaved16.size() / static_cast<std::size_t>(channels));
    // Room for one frame more than the values fill; the frame count is the value count divided by
    // channels, any remainder dropped, and a failed allocation yields null.
    if (!sound->setBlockBytes(static_cast<std::size_t>(frames + 1) * sound->frameBytes())) return nullptr;
    sound->frameCount = frames;
    uint8_t* p = sound->lock();
    for (std::size_t i = 0; i < interleaved16.size(); ++i) {
        if (sound->is16()) {
            reinterpret_cast<int16_t*>(p)[i] = static_cast<int16_t>(interleaved16[i]);
        } else if (sound->width() == SampleWidth::Bits8) {
            // Keeps the top byte, offset to unsigned: -32768 becomes 0, 0 becomes 128, 32767
            // becomes 255.
            p[i] = static_cast<uint8_t>((interleaved16[i] >> 8) + 128);
        } else {
            withWidth(*sound, [&](auto w) {
                using W = decltype(w);
                reinterpret_cast<typename W::Sample*>(p)[i] = W::from16(interleaved16[i]);
            });
        }
    }
    sound->unlock();
    sound->startMarker = 0;
    sound->finishMarker = frames > 0 ? frames - 1 : 0;
    sound->viewStart = 0;
    sound->viewEnd = sound->finishMarker;
    return sound;
}

std::vector<int32_t> samplesOf(Sound& sound)
{
    std::vector<int32_t> out;
    const std::size_t n = static_cast<std::size_t>(sound.frameCount) * sound.channels;
    out.reserve(n);
    const uint8_t* p = sound.lock();
    // A null lock leaves the result empty; unlock is still called to pair with lock.
    for (std::size_t i = 0; p != nullptr && i < n; ++i) {
        withWidth(sound, [&](auto w) {
            using W = decltype(w);
            out.push_back(W::to16(reinterpret_cast<const typename W::Sample*>(p)[i]));
        });
    }
    sound.unlock();
    return out;
}

std::vector<uint8_t> blockBytes(Sound& sound)
{
    const std::size_t n = static_cast<std::size_t>(sound.frameCount) * sound.frameBytes();
    const uint8_t* p = sound.lock();
    std::vector<uint8_t> out;
    // Copies frameCount × frameBytes bytes, so bytes past the last frame are left out.
    if (p != nullptr) out.assign(p, p + n);
    sound.unlock();
    return out;
}

int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (status == -1) return -1;
    // -1 stands both for a shell that could not start and for a command ended by a signal;
    // otherwise the exit code, 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name)
{
    // command -v succeeds only when the name resolves; its output and errors are discarded.
    return runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

::testing::AssertionResult peerInstalled(const std::string& name)
{
    if (haveProgram(name)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " is not installed; ./test installs the peers";
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const std::filesystem::path& path)
{
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeClassicSettings(const std::filesystem::path& configHome)
{
    const std::filesystem::path folder = configHome / "sonorell";
    std::filesystem::create_directories(folder);
    // An existing settings file is left as it is; create_directories throws if the folder cannot
    // be made.
    if (!std::filesystem::exists(folder / "sonorell.ini")) writeText(folder / "sonorell.ini", "");
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace sonorell::testing
