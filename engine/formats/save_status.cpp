#include "formats/save_status.h"

#include <cstring>
#include <system_error>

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
    return failure(std::move(path), systemErrorText(errorNumber));
}

std::string systemErrorText(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

std::string saveErrorText(const SaveStatus& status)
{
    std::string text =
        "Unable to save file due to memory/disk error.\nMake sure there is enough free space on the "
        "disk.\nClosing an application to free memory may also help.\n";
    text += status.path.empty() ? std::string("The file") : status.path;
    text += ": ";
    text += status.cause.empty() ? std::string("the file could not be written") : status.cause;
    text += ".\n";
    if (!status.keptCopy.empty())
        text += "The original file could not be put back; its contents are kept in " + status.keptCopy + ".";
    else if (status.targetExisted)
        text += "The original file is unchanged.";
    else
        text += "No file was written.";
    return text;
}

}  // namespace sonorell
