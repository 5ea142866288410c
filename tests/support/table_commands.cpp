/*
 * Looks up command-table entries for tests and runs them through executeCommand with a context
 * built from the sound, values and clipboard.
 */
#include "support/table_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace sonorell::testing {

namespace {

const CommandInfo kNoEntry{};

}  // namespace

const CommandInfo& entry(int id)
{
    const CommandInfo* info = findCommand(id);
    // ADD_FAILURE is non-fatal, so the test goes on with the empty default entry.
    if (info == nullptr) ADD_FAILURE() << "no command " << id;
    return info != nullptr ? *info : kNoEntry;
}

const CommandInfo& entry(std::string_view cliName)
{
    const CommandInfo* info = findCommand(cliName);
    if (info == nullptr) ADD_FAILURE() << "no command " << std::string(cliName);
    return info != nullptr ? *info : kNoEntry;
}

bool runEntry(const CommandInfo& info, Sound& sound, std::vector<ParamValue> values, CommandClipboard* clipboard)
{
    CommandContext context{sound, values, clipboard};
    return executeCommand(info, context);
}

}  // namespace sonorell::testing
