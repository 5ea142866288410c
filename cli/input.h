#pragma once
// The INPUT of a run (a file, or new:...) and the file commands: save, saveas, export.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/session.h"

namespace sonorell::cli {

// The encoding code of a name such as "s16" or "ulaw".
std::optional<int> encodingByName(const std::string& name);
// The names export and --raw take, in the order of their codes.
std::vector<std::string_view> encodingNames();
std::vector<std::string_view> formatNames();

// Opens INPUT into the session as the editor's Open or New would; ends the run on failure.
void openInput(Session& session, const std::string& input);

// The bytes of a file that paste or mix take in place of the clipboard: a regular file of
// at most 4 GiB (a WAVE file holds no more), read without waiting on a pipe. Ends the run
// with a message that says what is wrong otherwise.
inline constexpr uint64_t kLargestImage = 0xFFFFFFFFull + 8;
std::vector<uint8_t> readImageFile(const std::string& path);

// Checks a whole number as the editor's prompts do (the same message when refused); ends
// the run with a usage error when it is refused.
int32_t checkedLong(const char* field, const std::string& text, int32_t minimum, int32_t maximum);
double checkedReal(const char* field, const std::string& text, double minimum, double maximum);

}  // namespace sonorell::cli
