#pragma once
// The INPUT of a run (a file, or new:...) and the file commands: save, saveas, export.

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

// Checks a whole number as the editor's prompts do (the same message when refused); ends
// the run with a usage error when it is refused.
int32_t checkedLong(const char* field, const std::string& text, int32_t minimum, int32_t maximum);
double checkedReal(const char* field, const std::string& text, double minimum, double maximum);

}  // namespace sonorell::cli
