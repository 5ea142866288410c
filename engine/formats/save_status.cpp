/*
 * Builds SaveStatus values (a success, a failure with a reason of its own, or a system error
 * number turned into text) and composes the message shown when a save fails. systemError goes
 * through failure, so path and cause are set the same way, and then adds the error number.
 * shortOfMemoryOrSpace later tests that number.
 */
#include "formats/save_status.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "program/services.h"

namespace sonorell {

SaveStatus SaveStatus::success(std::string path)
{
    SaveStatus s;
    s.ok = true;
    s.path = std::move(path);
    return s;
}

SaveStatus SaveStatus::failure(std::string path, std::string cause)
{
    SaveStatus s;
    s.path = std::move(path);
    s.cause = std::move(cause);
    return s;
}

SaveStatus SaveStatus::systemError(std::string path, int errorNumber)
{
    SaveStatus s = failure(std::move(path), systemErrorText(errorNumber));
    s.errorNumber = errorNumber;
    return s;
}

bool shortOfMemoryOrSpace(const SaveStatus& status)
{
    return status.errorNumber == ENOSPC || status.errorNumber == EDQUOT || status.errorNumber == ENOMEM;
}

std::string systemErrorText(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

std::string saveErrorText(const SaveStatus& status)
{
    // The long text with the advice is used whenever detailed messages are off, or when the number
    // is ENOSPC, EDQUOT or ENOMEM. For example, errorNumber EACCES with detailed messages on gives
    // "Unable to save file.".
    std::string text =
        services().detailedMessages && !shortOfMemoryOrSpace(status)
            ? "Unable to save file.\n"
            : "Unable to save file due to memory/disk error.\nMake sure there is enough free space on the "
              "disk.\nClosing an application to free memory may also help.\n";
    text += status.path.empty() ? std::string("The file") : status.path;
    text += ": ";
    text += status.cause.empty() ? std::string("the file could not be written") : status.cause;
    text += ".\n";
    // keptCopy is tested before targetExisted: when a copy was kept, the original was changed,
    // even though it existed before the save.
    if (!status.keptCopy.empty())
        text += "The original file could not be put back; its contents are kept in " + status.keptCopy + ".";
    else if (status.targetExisted)
        text += "The original file is unchanged.";
    else
        text += "No file was written.";
    return text;
}

}  // namespace sonorell
