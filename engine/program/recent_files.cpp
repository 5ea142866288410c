/*
 * Keeps the most recently used paths in a SettingsStore as numbered keys, "File 1" first, in the
 * recent-files section. Reading walks the keys in order and skips blanks and repeats. Remembering
 * and forgetting both read the whole list, change it in memory and hand it to writeRecentFiles,
 * which rewrites every key up to kMaxRecentFiles and clears the keys past the list's end.
 */
#include "program/recent_files.h"

#include <algorithm>

#include "program/settings.h"

namespace sonorell {

namespace {

// Keys count from one: index 0 gives "File 1".
std::string keyOf(int index) { return "File " + std::to_string(index + 1); }

// The longest path a settings value keeps.
constexpr std::size_t kPathBuffer = 4097;

// Writes the list as "File 1" ... and removes the keys after it, up to the most kept.
void writeRecentFiles(SettingsStore& store, const std::vector<std::string>& paths)
{
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A key past the list is removed only when it still holds something, so an already empty
        // tail causes no write.
        if (index < paths.size()) store.writeProfileString(kRecentFilesSection, keyOf(i), paths[index]);
        else if (!store.readProfileString(kRecentFilesSection, keyOf(i), "", kPathBuffer).empty())
            store.writeProfileString(kRecentFilesSection, keyOf(i), std::nullopt);
    }
}

}  // namespace

std::vector<std::string> readRecentFiles(const SettingsStore& store, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kMaxRecentFiles && static_cast<int>(paths.size()) < count; ++i) {
        std::string path = store.readProfileString(kRecentFilesSection, keyOf(i), "", kPathBuffer);
        // A blank or repeated value is skipped without being counted, so later keys are read until
        // `count` distinct paths are found.
        if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

void rememberRecentFile(SettingsStore& store, std::string_view path, int count)
{
    // A path too long for the kPathBuffer read could not be read back whole, so it is not stored.
    if (count <= 0 || path.empty() || path.size() >= kPathBuffer) return;
    // The full list is read whatever `count` is. With count 3 and A, B, C, D stored, remembering C
    // gives C, A, B, and D's key is cleared.
    std::vector<std::string> paths = readRecentFiles(store, kMaxRecentFiles);
    std::erase(paths, std::string(path));
    paths.insert(paths.begin(), std::string(path));
    if (static_cast<int>(paths.size()) > count) paths.resize(static_cast<std::size_t>(count));
    writeRecentFiles(store, paths);
}

void forgetRecentFile(SettingsStore& store, std::string_view path, int count)
{
    std::vector<std::string> paths = readRecentFiles(store, kMaxRecentFiles);
    if (std::erase(paths, std::string(path)) == 0) return;
    // A negative count is treated as 0 and empties the list.
    if (static_cast<int>(paths.size()) > count) paths.resize(static_cast<std::size_t>(std::max(count, 0)));
    writeRecentFiles(store, paths);
}

}  // namespace sonorell
