#pragma once
// The files opened or saved last, most recent first, kept in the settings file under
// "Recent Files" as "File 1", "File 2" ... (File > Recent files lists them).

#include <string>
#include <string_view>
#include <vector>

namespace sonorell {

class SettingsStore;

inline constexpr std::string_view kRecentFilesSection = "Recent Files";

// At most `count` paths, most recent first; empty values and repeats are skipped.
std::vector<std::string> readRecentFiles(const SettingsStore& store, int count);
// Puts `path` first (once), keeps at most `count` and writes the list. Nothing with a
// count of 0 or an empty path.
void rememberRecentFile(SettingsStore& store, std::string_view path, int count);
// Takes `path` off the list (a file that is gone).
void forgetRecentFile(SettingsStore& store, std::string_view path, int count);

}  // namespace sonorell
