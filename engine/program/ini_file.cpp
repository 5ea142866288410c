#include "program/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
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

bool loadText(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !in.bad();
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

// Writes the whole text beside the file and renames it over the file.
bool replaceFile(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec) return false;
    }
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return false;
    }
    std::string temp = target.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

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
    if (!loadText(path_, text)) return std::nullopt;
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

bool IniFile::write(std::string_view section, std::string_view key,
                    std::optional<std::string_view> value) const
{
    try {
        std::string text;
        const bool existed = loadText(path_, text);
        if (!existed && !value) return true;  // nothing to remove
        std::vector<Line> lines = splitLines(text);
        const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        const std::string_view wantSection = trim(section);
        const std::string_view wantKey = trim(key);

        // Locate the first section of that name: its header and the end of its lines.
        std::size_t header = lines.size();
        std::size_t end = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Parsed p = parseLine(lines[i].text);
            if (p.kind != LineKind::Section) continue;
            if (header == lines.size()) {
                if (sameName(p.name, wantSection)) header = i;
            } else {
                end = i;
                break;
            }
        }

        std::string newLine;
        if (value) newLine = std::string(wantKey) + "=" + std::string(*value);

        if (header == lines.size()) {
            if (!value) return true;
            if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = eol;
            lines.push_back({"[" + std::string(wantSection) + "]", eol});
            lines.push_back({newLine, eol});
        } else {
            bool replaced = false;
            std::size_t lastContent = header;
            for (std::size_t i = header + 1; i < end;) {
                const Parsed p = parseLine(lines[i].text);
                if (p.kind == LineKind::Key && sameName(p.name, wantKey)) {
                    if (value && !replaced) {
                        // Keep the key as the file spells it.
                        lines[i].text = std::string(p.name) + "=" + std::string(*value);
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
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                             Line{newLine, eol});
            }
        }

        std::string out;
        for (const Line& line : lines) {
            out += line.text;
            out += line.terminator;
        }
        return replaceFile(path_, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace sonorell
