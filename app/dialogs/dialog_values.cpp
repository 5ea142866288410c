/*
 * Keeps the choices of the New and raw dialogs in function-local statics, which are made at first
 * use and last for the rest of the run. It also maps the raw dialog's choices to an encoding code
 * and reads and formats the free memory for the About box. The free memory comes from the
 * MemAvailable line of /proc/meminfo and, failing that, from sysinfo.
 */
#include "dialogs/dialog_values.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/sound_types.h"
#include "program/field_checks.h"
#include "program/services.h"

namespace sonorell::ui {

NewSoundValues& newDialogMemory()
{
    static NewSoundValues values;
    return values;
}

RawDialogValues& rawDialogMemory()
{
    static RawDialogValues values;
    return values;
}

int rawEncoding(const RawDialogValues& v)
{
    switch (v.kind) {
    case raw_kind::Bits12:
        if (v.byteSwap) return v.isSigned ? SoundFormat::Signed12Swapped : SoundFormat::Unsigned12Swapped;
        return v.isSigned ? SoundFormat::Signed12 : SoundFormat::Unsigned12;
    case raw_kind::Bits16:
        if (v.byteSwap) return v.isSigned ? SoundFormat::Signed16Swapped : SoundFormat::Unsigned16Swapped;
        return v.isSigned ? SoundFormat::Signed16 : SoundFormat::Unsigned16;
    case raw_kind::MuLaw: return SoundFormat::MuLaw;
    // Bits8 and any kind not listed are read as 8 bit.
    default: return v.isSigned ? SoundFormat::Signed8 : SoundFormat::Unsigned8;
    }
}

std::optional<uint64_t> memAvailableFromMeminfo(std::string_view text)
{
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline ends at the text's end; at then passes the size and the
        // loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Only the first line that starts with the key is read.
        if (line.substr(0, key.size()) != key) continue;
        std::size_t i = key.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        uint64_t value = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
            // Stops before value * 10 + 9 could pass UINT64_MAX.
            if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        }
        if (digits == 0) return std::nullopt;
        while (i < line.size() && line[i] == ' ') ++i;
        const std::string_view unit = line.substr(i);
        // For example, "MemAvailable:   8000 kB" gives 8000 × 1024 = 8192000 bytes; a bare number
        // is taken as bytes and any other unit gives nullopt.
        if (unit == "kB") {
            if (value > UINT64_MAX / 1024) return std::nullopt;
            return value * 1024;
        }
        if (unit.empty()) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

uint64_t availableMemoryBytes()
{
    std::ifstream in("/proc/meminfo");
    if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto bytes = memAvailableFromMeminfo(text)) return *bytes;
    }
    struct sysinfo info {};
    // freeram counts units of mem_unit bytes.
    if (sysinfo(&info) == 0) return static_cast<uint64_t>(info.freeram) * info.mem_unit;
    // 0 when neither source answers.
    return 0;
}

std::string freeMemoryText(uint64_t bytes)
{
    // Without Corrected Texts the figure is in MB, so 1572864 bytes shows as 1.5MB Free.
    if (!services().correctedTexts)
        return formatRealForDisplay("%1.1lfMB Free", static_cast<double>(bytes) / 1048576.0);
    // The largest unit that leaves at least 1, one decimal, the whole part grouped in
    // threes: "21.8 GB free", "512.0 MB free", "1,000.0 MB free".
    static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The value is divided while at least 1024 remains, up to PB; 1536 bytes stops at 1.5 KB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    // Below 1024 the count is shown whole, as in 1023 bytes free.
    if (unit == 0) return std::to_string(bytes) + " bytes free";
    const std::string number = formatRealForDisplay("%.1f", value);
    const std::size_t point = number.find('.');
    std::string grouped;
    const std::string whole = number.substr(0, point);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three, so a whole
        // part of 1000 gives 1,000.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return grouped + number.substr(point) + " " + kUnits[unit] + " free";
}

}  // namespace sonorell::ui
