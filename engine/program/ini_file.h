#pragma once
// A reader and writer of sectioned profile files ("[Section]" lines followed by
// "Key=Value" lines). Section and key names are matched without regard to case. Every
// read and every write goes straight to the file: nothing is cached. A write keeps every
// other line of the file (comments, blank lines, other sections) as it was.
//
// Only a regular file of at most 1 MiB is read (a folder, a pipe, a device or a huge file
// reads as missing, and problem() says why); such a file is never written either.
// A write that changes nothing leaves the file alone. Otherwise it reads, changes and
// replaces the file (a temporary file beside it, synced, then renamed over it) while it
// holds an exclusive flock on "<file>.lock", so that programs writing at the same time
// never lose each other's changes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sonorell {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The value of the first matching key of the first matching section, with the blanks
    // around it removed; nullopt when the file, the section or the key is missing.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;

    // Sets the key to `value`, adding the section and the key when they are missing; with
    // nullopt removes every line of the key from the section. The directory and the file
    // are created on the first write. The new text replaces the old file in one rename,
    // so a failed write leaves the old file whole. False when the file could not be written.
    bool write(std::string_view section, std::string_view key,
               std::optional<std::string_view> value) const;

    // Why the file cannot be used (it exists but is not a regular file, is larger than
    // kLargestFile or cannot be read); nullopt when it can, or when it does not exist.
    std::optional<std::string> problem() const;

    // Case-insensitive comparison of two names (ASCII letters only).
    static bool sameName(std::string_view a, std::string_view b);

    static constexpr std::size_t kLargestFile = 1 << 20;

private:
    std::filesystem::path path_;
};

}  // namespace sonorell
