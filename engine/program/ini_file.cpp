#include "program/ini_file.h"

#include "program/termination.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonorell {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One line of the file, its terminator kept so that untouched lines are written back
// exactly as they were.
struct Line {
    std::string text;        // without the terminator
    std::string terminator;  // "\n", "\r\n" or "" for a last line without one
};

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value
};

Parsed parseLine(std::string_view text)
{
    Parsed p;
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#') return p;
    if (t.front() == '[') {
        const auto close = t.find(']');
        p.kind = LineKind::Section;
        p.name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = trim(t.substr(0, eq));
    p.value = trim(t.substr(eq + 1));
    return p;
}

enum class Load { Read, Missing, Refused };

// Reads the whole file when it is a regular file of at most kLargestFile bytes. Opening
// does not wait for a writer (a pipe) and reads nothing of a device or a folder.
Load loadText(const std::filesystem::path& path, std::string& out, int* why = nullptr, bool* tooLarge = nullptr)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why != nullptr) *why = errno;
        return errno == ENOENT || errno == ENOTDIR ? Load::Missing : Load::Refused;
    }
    struct stat info {};
    Load result = Load::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = Load::Refused;
    } else if (static_cast<uint64_t>(info.st_size) > IniFile::kLargestFile) {
        if (tooLarge != nullptr) *tooLarge = true;
        result = Load::Refused;
    } else {
        try {
            out.resize(static_cast<std::size_t>(info.st_size));
            std::size_t done = 0;
            while (true) {
                if (done == out.size()) {
                    // The file may have grown since; one byte more tells.
                    if (out.size() > IniFile::kLargestFile) {
                        if (tooLarge != nullptr) *tooLarge = true;
                        result = Load::Refused;
                        break;
                    }
                    out.resize(out.size() + 4096);
                }
                const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    if (why != nullptr) *why = errno;
                    result = Load::Refused;
                    break;
                }
                if (n == 0) break;
                done += static_cast<std::size_t>(n);
            }
            out.resize(result == Load::Read ? done : 0);
        } catch (const std::bad_alloc&) {
            out.clear();
            result = Load::Refused;
        }
    }
    ::close(fd);
    return result;
}

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string_view terminator;
        if (nl != std::string::npos) {
            terminator = "\n";
            if (end > pos && text[end - 1] == '\r') {
                --end;
                terminator = "\r\n";
            }
        }
        lines.push_back(Line{text.substr(pos, end - pos), std::string(terminator)});
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the whole text beside the file, syncs it and renames it over the file.
bool replaceFile(const std::filesystem::path& target, const std::string& text)
{
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = -1;
    CleanupTicket ticket = -1;
    {
        // A termination signal removes the temporary file.
        const TerminationSignalsHeld held;
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0) ticket = registerRemoval(temp);
    }
    if (fd < 0) return false;
    struct Unregister {
        CleanupTicket ticket;
        ~Unregister() { unregisterCleanup(ticket); }
    } unregister{ticket};
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The file a write replaces: a symbolic link is followed, so that it stays a link (one
// that leads to no file yet is followed too, and the file is made where it leads).
std::filesystem::path writeTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    std::filesystem::path p = path;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec) return path;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    const auto resolved = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved;
}

int openLockFile(const std::string& lock)
{
    return ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// An exclusive flock on "<file>.lock" while it lives, `file` being the name the program
// uses (a link's own name, never the file it leads to). When that folder takes no lock
// file, "sonorell-<name>.lock" in $XDG_RUNTIME_DIR serves. Not held when neither can be
// made (the folder is not writable, so neither is the settings file); where the file
// system has no locks, the write goes ahead without one.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file)
    {
        fd_ = openLockFile(file.string() + ".lock");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (fd_ < 0 && runtime != nullptr && runtime[0] == '/')
            fd_ = openLockFile((std::filesystem::path(runtime) / ("sonorell-" + file.filename().string() + ".lock")).string());
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

std::optional<std::string> IniFile::problem() const
{
    try {
        std::string text;
        int why = 0;
        bool tooLarge = false;
        if (loadText(path_, text, &why, &tooLarge) != Load::Refused) return std::nullopt;
        const std::string name = path_.string();
        if (tooLarge) return name + " is larger than 1 MiB, so it is not read.";
        if (why != 0) return name + " cannot be read: " + std::generic_category().message(why) + ".";
        return name + " is not a regular file, so it is not read.";
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool IniFile::sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::optional<std::string> IniFile::read(std::string_view section, std::string_view key) const
{
    std::string text;
    if (loadText(path_, text) != Load::Read) return std::nullopt;
    try {
        bool inSection = false;
        bool seenSection = false;
        for (const Line& line : splitLines(text)) {
            const Parsed p = parseLine(line.text);
            if (p.kind == LineKind::Section) {
                // Only the first section of a name counts.
                if (inSection) return std::nullopt;
                inSection = !seenSection && sameName(p.name, trim(section));
                seenSection = seenSection || inSection;
            } else if (inSection && p.kind == LineKind::Key && sameName(p.name, trim(key))) {
                return std::string(p.value);
            }
        }
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

namespace {

// The first section of that name: its header line and the line after its last one.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i].text);
        if (p.kind != LineKind::Section || !IniFile::sameName(p.name, name)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && parseLine(lines[end].text).kind != LineKind::Section) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

// Sets or removes one key of a section in the lines, as IniFile::write describes.
void changeKey(std::vector<Line>& lines, const std::string& eol, std::string_view wantSection,
               std::string_view wantKey, const std::optional<std::string>& value)
{
    const std::optional<SectionSpan> span = findSection(lines, wantSection);
    std::string newLine;
    if (value) newLine = std::string(wantKey) + "=" + *value;

    if (!span) {
        if (!value) return;
        if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = eol;
        lines.push_back({"[" + std::string(wantSection) + "]", eol});
        lines.push_back({newLine, eol});
        return;
    }
    std::size_t end = span->end;
    bool replaced = false;
    std::size_t lastContent = span->header;
    for (std::size_t i = span->header + 1; i < end;) {
        const Parsed p = parseLine(lines[i].text);
        if (p.kind == LineKind::Key && IniFile::sameName(p.name, wantKey)) {
            if (value && !replaced) {
                // Keep the key as the file spells it.
                lines[i].text = std::string(p.name) + "=" + *value;
                replaced = true;
            } else if (!value) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                --end;
                continue;
            }
        }
        if (!trim(lines[i].text).empty()) lastContent = i;
        ++i;
    }
    if (value && !replaced) {
        Line& before = lines[lastContent];
        if (before.terminator.empty()) before.terminator = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), Line{newLine, eol});
    }
}

// Removes the first section of that name: its header and every line up to the next one.
void removeSection(std::vector<Line>& lines, std::string_view wantSection)
{
    const std::optional<SectionSpan> span = findSection(lines, wantSection);
    if (!span) return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                lines.begin() + static_cast<std::ptrdiff_t>(span->end));
}

}  // namespace

bool IniFile::write(std::string_view section, std::string_view key,
                    std::optional<std::string_view> value) const
{
    try {
        Change change{std::string(section), std::string(key), std::nullopt};
        if (value) change.value = std::string(*value);
        return write(std::span<const Change>(&change, 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<std::string> IniFile::linkRefusal() const
{
    try {
        struct stat link {};
        if (::lstat(path_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
        const std::string name = path_.string();
        if (link.st_uid != ::geteuid())
            return name + " is a symbolic link made by another user, so it is not written.";
        const std::filesystem::path target = writeTarget(path_);
        const std::string to = name + " is a symbolic link to " + target.string() + ", which ";
        struct stat info {};
        if (::stat(path_.c_str(), &info) != 0) {
            // A link to no file yet (a dotfile manager's, before the first write) makes it.
            if (errno == ENOENT) return std::nullopt;
            return to + "cannot be examined (" + std::generic_category().message(errno) + "), so it is not written.";
        }
        if (!S_ISREG(info.st_mode)) return to + "is not a regular file, so it is not written.";
        if (info.st_uid != ::geteuid()) return to + "belongs to another user, so it is not written.";
        const std::optional<Contents> contents = readAll();
        if (!contents || contents->strayLines > 0)
            return to + "does not read as " + std::string(kind_) + ", so it is not written.";
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::string();  // refused without words: nothing is known of it
    }
}

bool IniFile::write(std::span<const Change> changes) const
{
    try {
        if (linkRefusal()) return false;
        const std::filesystem::path target = writeTarget(path_);
        if (target.has_parent_path()) {
            std::error_code ec;
            std::filesystem::create_directories(target.parent_path(), ec);
            if (ec) return false;
        }
        // The lock is the program's own: beside the name it uses, not beside a link's target.
        if (path_.has_parent_path()) {
            std::error_code ec;
            std::filesystem::create_directories(path_.parent_path(), ec);
        }
        FileLock lock(path_);
        if (!lock.held()) return false;
        std::string text;
        const Load loaded = loadText(target, text);
        if (loaded == Load::Refused) return false;  // never replace what cannot be read
        const bool existed = loaded == Load::Read;
        std::vector<Line> lines = splitLines(text);
        const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        for (const Change& change : changes) {
            const std::string_view wantSection = trim(change.section);
            if (change.key) {
                changeKey(lines, eol, wantSection, trim(*change.key), change.value);
            } else if (!change.value) {
                removeSection(lines, wantSection);
            }
        }

        std::string out;
        for (const Line& line : lines) {
            out += line.text;
            out += line.terminator;
        }
        if (!existed && out.empty()) return true;  // nothing to remove
        if (existed && out == text) return true;   // the values were already there
        return replaceFile(target, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<IniFile::Contents> IniFile::readAll() const
{
    try {
        Contents contents;
        std::string text;
        const Load loaded = loadText(path_, text);
        if (loaded == Load::Refused) return std::nullopt;
        if (loaded == Load::Missing) return contents;
        contents.exists = true;
        Section* current = nullptr;
        for (const Line& line : splitLines(text)) {
            const std::string_view t = trim(line.text);
            const Parsed p = parseLine(line.text);
            switch (p.kind) {
            case LineKind::Section:
                current = &contents.sections.emplace_back(Section{std::string(p.name), {}});
                break;
            case LineKind::Key:
                if (current != nullptr) current->entries.push_back(Entry{std::string(p.name), std::string(p.value)});
                else ++contents.strayLines;
                break;
            case LineKind::Other:
                if (!t.empty() && t.front() != ';' && t.front() != '#') ++contents.strayLines;
                break;
            }
        }
        return contents;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace sonorell
