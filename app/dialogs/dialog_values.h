#pragma once
// What the editor's file dialogs remember between uses, and the small rules around them
// that need no display: the raw dialog's encoding code, the Export choice, and the free
// memory line of the About box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonorell::ui {

// The New dialog's choices. A rate or a time outside its field's range (0 at first) makes
// the dialog show the list's default entry (22050 Hz, 10 s).
struct NewSoundValues {
    int16_t bits = 8;      // 8 or 16
    int16_t channels = 1;  // 1 or 2
    int32_t rate = 0;
    int32_t seconds = 0;
};

// The raw dialog's kinds of sample.
namespace raw_kind {
inline constexpr int16_t Bits8 = 0;
inline constexpr int16_t Bits12 = 1;
inline constexpr int16_t Bits16 = 2;
inline constexpr int16_t MuLaw = 3;
}  // namespace raw_kind

// The raw dialog's choices.
struct RawDialogValues {
    int16_t kind = raw_kind::Bits8;
    int16_t channels = 1;
    int32_t rate = 11025;
    bool isSigned = false;
    bool byteSwap = false;
};

// The values the New and raw dialogs show again at their next use in this run.
NewSoundValues& newDialogMemory();
RawDialogValues& rawDialogMemory();

// The encoding code a raw file is read with: 8 bit 0/1 (unsigned/signed); 12 bit 2/3, with
// byte swap 4/5 (signed/unsigned); 16 bit 6/7, with byte swap 8/9; µLaw 10.
int rawEncoding(const RawDialogValues& values);

// The Export dialog's result: a format code, an encoding code and a channel count
// (1, 2, or 3 for "as the sound").
struct ExportChoice {
    int fileType = 0;
    int encoding = 0;
    int channels = 0;
    bool operator==(const ExportChoice&) const = default;
};

// "MemAvailable:" of a /proc/meminfo text, in bytes; nullopt when it is not there.
std::optional<uint64_t> memAvailableFromMeminfo(std::string_view meminfo);
// The memory the system can give this program now: MemAvailable, or sysinfo's free RAM
// when /proc/meminfo has no such line.
uint64_t availableMemoryBytes();
// "%1.1lfMB Free" with bytes ÷ 1048576, in the C form whatever the locale; with "Corrected
// Texts" on, in the largest unit that leaves at least 1 with its whole part grouped in
// threes ("21.8 GB free").
std::string freeMemoryText(uint64_t bytes);

}  // namespace sonorell::ui
