#pragma once

#include <functional>
#include <map>
#include <string>

#include "cli/session.h"

namespace sonorell::cli {

using Handler = std::function<void(Session&)>;
using CommandTable = std::map<std::string, Handler>;

// Each group of commands adds its own to the table.
void addFileCommands(CommandTable& table);
void addOperationCommands(CommandTable& table);

// Runs the command named `name`, reading its arguments from the session's tokens.
// False when no command has that name.
bool runCommand(const std::string& name, Session& session);
bool isCommandName(const std::string& word);

// The whole interface, for --help.
extern const char* const kUsageText;

}  // namespace sonorell::cli
