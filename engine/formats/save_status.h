#pragma once
// How a save ended: success, or why not and about which file. Every way of writing a
// sound file (Save, Save as, Export, the writers of each format) reports one of these, so
// that the editor and the command-line tool can say what went wrong.

#include <string>
#include <string_view>

namespace sonorell {

struct SaveStatus {
    bool ok = false;
    // Why the save failed: the system's error text ("Permission denied") or a reason of
    // our own ("a WAVE file holds at most 4 GiB"). Empty on success.
    std::string cause;
    // The system's error number behind the cause, 0 when the cause is our own; ENOMEM
    // also for a sound that could not be converted for want of memory.
    int errorNumber = 0;
    // The file concerned: where the save went (after following symbolic links).
    std::string path;
    // A file stood at the path before the save.
    bool targetExisted = false;
    // Not empty when a file rewritten in place could not be put back as it was: its old
    // contents are kept in this file beside it.
    std::string keptCopy;

    explicit operator bool() const { return ok; }

    static SaveStatus success(std::string path = {});
    static SaveStatus failure(std::string path, std::string cause);
    // The text of a system error number.
    static SaveStatus systemError(std::string path, int errorNumber);
};

// The text of a system error number ("No space left on device").
std::string systemErrorText(int errorNumber);

// The "Save Error" (and "Export Error") text for a failed save: the editor's message with
// its last sentence replaced by the cause, the path and what became of the old file. With
// "Detailed Messages" on, the advice about free memory and disk space is given only when
// memory or space is the cause; otherwise the text begins "Unable to save file.".
std::string saveErrorText(const SaveStatus& status);
// Whether a failed save is for want of memory or disk space.
bool shortOfMemoryOrSpace(const SaveStatus& status);

}  // namespace sonorell
