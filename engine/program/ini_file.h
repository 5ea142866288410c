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
//
// A symbolic link (as dotfile managers make) is written through, so that it stays a link,
// only when it is this user's and leads to a file of this user's that reads as a file of
// sections and keys (or to no file yet): never to another user's file, nor to one such as
// /etc/passwd. The lock file is then beside the link, in the program's own folder, never
// beside the file it leads to; where that folder takes no lock file, the lock is made in
// $XDG_RUNTIME_DIR.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonorell {

class IniFile {
public:
    // `kind` names the file in refusals ("a settings file").
    explicit IniFile(std::filesystem::path path, std::string_view kind = "a settings file")
        : path_(std::move(path)), kind_(kind)
    {
    }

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
    // Why the file is a symbolic link that is never written through (see above), in a
    // sentence: "<file> is a symbolic link to <target>, which ..., so it is not written."
    // nullopt when it is no link or a link that may be written through.
    std::optional<std::string> linkRefusal() const;

    // One change of a write that makes several together.
    struct Change {
        std::string section;
        std::optional<std::string> key;    // nullopt: the whole section (header and lines)
        std::optional<std::string> value;  // nullopt: removes the key or the section
    };
    // Makes the changes in order on the text of the file and replaces the file once, so
    // that either all of them or none reach the disk, under the same lock as a single
    // write. A file that exists but cannot be read is never replaced. False when nothing
    // could be written.
    bool write(std::span<const Change> changes) const;

    // The whole file at once, for callers that list sections and keys.
    struct Entry {
        std::string key;
        std::string value;  // blanks around it removed
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;  // in file order, a repeated key included
    };
    struct Contents {
        bool exists = false;
        std::vector<Section> sections;  // in file order, a repeated section included
        // Lines that are neither blank, a comment, a section header nor a key, and keys
        // above the first section: nothing reads them, a write keeps them as they are.
        std::size_t strayLines = 0;
    };
    // nullopt when the file exists but cannot be read (a folder, no permission, larger
    // than kLargestFile); problem() then says why.
    std::optional<Contents> readAll() const;

    // Case-insensitive comparison of two names (ASCII letters only).
    static bool sameName(std::string_view a, std::string_view b);

    static constexpr std::size_t kLargestFile = 1 << 20;

private:
    std::filesystem::path path_;
    std::string_view kind_;
};

}  // namespace sonorell
