#pragma once
// The tool's commands are the command table's entries that have a command-line name
// (commands/command_table.h): their arguments are read by the entries' parameters, the
// engine's own commands run through the table, and --help lists the table. The commands
// the tool carries out itself (files, info, select, channel, cue, eval, stats, normalize)
// are handled by name below.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "cli/session.h"
#include "commands/command_table.h"

namespace sonorell::cli {

// Carries out a command of the tool's own with the values read by the entry's parameters
// (none when the entry has cliSyntax: such a handler reads its arguments itself, with
// takeValue).
using FrontEndHandler = void (*)(Session& session, const CommandInfo& info, std::span<const ParamValue> values);
using FrontEndHandlers = std::map<std::string_view, FrontEndHandler>;

// Each group of commands adds its own handlers.
void addFileCommands(FrontEndHandlers& handlers);
void addOperationCommands(FrontEndHandlers& handlers);
void addAnalysisCommands(FrontEndHandlers& handlers);

// Reads one argument as the parameter describes it; ends the run with a usage error when
// it is missing or refused (numbers with a range are checked as the editor's prompts check
// them, with the same messages). An optional argument that is not there gives monostate.
ParamValue takeValue(Session& session, const ParamSpec& spec);

// Runs the command named `name`, reading its arguments from the session's tokens.
// False when no command has that name.
bool runCommand(const std::string& name, Session& session);
bool isCommandName(const std::string& word);

// The whole interface, for --help.
std::string usageText();

}  // namespace sonorell::cli
