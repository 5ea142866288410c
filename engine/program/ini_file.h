#pragma once
// A reader and writer of sectioned profile files ("[Section]" lines followed by
// "Key=Value" lines). Section and key names are matched without regard to case. Every
// read and every write goes straight to the file: nothing is cached. A write keeps every
// other line of the file (comments, blank lines, other sections) as it was.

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

    // Case-insensitive comparison of two names (ASCII letters only).
    static bool sameName(std::string_view a, std::string_view b);

private:
    std::filesystem::path path_;
};

}  // namespace sonorell
