#pragma once
// Files to put right when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the program: temporary
// files to remove (a save's temporary file, the undo file), and files being rewritten in
// place to restore from the full copy made beside them first.
//
// The handler must not allocate or lock, so the paths live in a fixed table in static
// storage, filled before the files exist and emptied once they are gone. The handler
// removes or restores what the table names and ends the program with 128 + the signal's
// number. Without installTerminationHandlers (the tests, an editor that handles signals
// itself) the table is kept but nothing acts on it.

#include <signal.h>

#include <string_view>

namespace sonorell {

// A place in the table; -1 when the table is full or the path too long (the file is
// then simply not cleaned up by a signal).
using CleanupTicket = int;

// `path` is removed when a termination signal arrives.
CleanupTicket registerRemoval(std::string_view path);
// `backup` is copied back over `target` (in place, so hard links stay) and then removed.
CleanupTicket registerRestore(std::string_view target, std::string_view backup);
// The file needs no more care (it was renamed, removed or restored). Ignores -1.
void unregisterCleanup(CleanupTicket ticket);

// The signals that end the program after the table's files are put right.
inline constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Holds the termination signals back from this thread while it lives, so that a file
// can be made and entered in the table with no moment between the two; a signal that
// arrives meanwhile is handled when the guard ends.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t saved_;  // the thread's previous signal mask
};

// How many entries are in use (tests).
int pendingCleanups();

// Installs the handler for the termination signals. Signals that were ignored when
// the program started (nohup, a background job) stay ignored.
void installTerminationHandlers();

// What the handler does before it ends the program, without ending it (tests).
void runTerminationCleanup();

}  // namespace sonorell
