/*
 * Keeps a fixed table of files to remove or restore, and acts on it when a termination signal
 * arrives, without allocating or locking. claim takes a free slot by moving it from free to
 * filling, copies the paths in, and then publishes it as active with a release store.
 * runTerminationCleanup loads each slot with acquire, so it only acts on a slot whose paths are
 * complete. The handler lets only the first signalled thread clean up, then exits with 128 plus
 * the signal number.
 */
#include "program/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace sonorell {

namespace {

// At most 32 files are covered at once; one more registration gets -1.
constexpr int kSlots = 32;

// A slot goes from free to filling (claimed, paths being copied) to active (acted on by a signal),
// and back to free on unregistering or a failed copy.
enum : int { kFree = 0, kFilling = 1, kActive = 2 };
enum class Kind : int { Remove, Restore };

struct Slot {
    std::atomic<int> state{kFree};
    Kind kind = Kind::Remove;
    char path[PATH_MAX] = {};
    char backup[PATH_MAX] = {};
};

// A signal handler may only rely on lock-free atomics, so the build stops if these would need a
// lock.
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table without locks");

Slot g_slots[kSlots];
std::atomic<int> g_handling{0};
// Static, so that a restore in the handler needs neither allocation nor a large stack frame.
char g_copyBuffer[64 * 1024];

bool copyInto(char (&to)[PATH_MAX], std::string_view from)
{
    // The path needs room for its terminator, so it is at most PATH_MAX − 1 bytes. An embedded NUL
    // is refused because it would silently shorten the path given to open or unlink.
    if (from.empty() || from.size() >= PATH_MAX || from.find('\0') != std::string_view::npos) return false;
    std::memcpy(to, from.data(), from.size());
    to[from.size()] = '\0';
    return true;
}

CleanupTicket claim(Kind kind, std::string_view path, std::string_view backup)
{
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        // The exchange keeps two threads from claiming one slot. While a slot is filling, the
        // handler skips it.
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        Slot& slot = g_slots[i];
        slot.kind = kind;
        if (!copyInto(slot.path, path) || (kind == Kind::Restore && !copyInto(slot.backup, backup))) {
            // The slot is freed again; the caller gets -1 and the file is not covered by a signal.
            slot.state.store(kFree);
            return -1;
        }
        // This release store makes kind and paths visible before the slot reads as active.
        slot.state.store(kActive, std::memory_order_release);
        return i;
    }
    return -1;
}

// Writes all of `size` bytes at `offset`; only calls that are safe in a signal handler.
bool pwriteFully(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Copies the backup over the target in place and removes the backup; the backup stays
// when anything fails, so that the old contents are never lost.
void restoreFromBackup(const Slot& slot)
{
    const int from = ::open(slot.backup, O_RDONLY | O_CLOEXEC);
    if (from < 0) return;
    // There is no O_CREAT or O_TRUNC: a missing target restores nothing, and the target keeps its
    // inode so that hard links stay.
    const int to = ::open(slot.path, O_WRONLY | O_CLOEXEC);
    if (to < 0) {
        ::close(from);
        return;
    }
    off_t done = 0;
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(from, g_copyBuffer, sizeof g_copyBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!pwriteFully(to, g_copyBuffer, static_cast<std::size_t>(n), done)) {
            ok = false;
            break;
        }
        done += n;
    }
    // The file is cut to the backup's length (a 1000-byte backup over a target grown to 5000
    // leaves 1000 bytes). It is synced before the backup is unlinked.
    ok = ok && ::ftruncate(to, done) == 0 && ::fsync(to) == 0;
    ::close(to);
    ::close(from);
    if (ok) ::unlink(slot.backup);
}

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    int expected = 0;
    // Only the first caller turns 0 into 1; the first caller's _exit ends every thread.
    if (!g_handling.compare_exchange_strong(expected, 1)) {
        // Another thread is already cleaning up and will end the program.
        for (;;) ::pause();
    }
    runTerminationCleanup();
    errno = savedErrno;
    ::_exit(128 + signal);
}

}  // namespace

CleanupTicket registerRemoval(std::string_view path) { return claim(Kind::Remove, path, {}); }

CleanupTicket registerRestore(std::string_view target, std::string_view backup)
{
    return claim(Kind::Restore, target, backup);
}

void unregisterCleanup(CleanupTicket ticket)
{
    // Tickets out of range, -1 among them, are ignored.
    if (ticket < 0 || ticket >= kSlots) return;
    g_slots[ticket].state.store(kFree, std::memory_order_release);
}

TerminationSignalsHeld::TerminationSignalsHeld()
{
    sigset_t held;
    ::sigemptyset(&held);
    for (const int signal : kTerminationSignals) ::sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

TerminationSignalsHeld::~TerminationSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int pendingCleanups()
{
    int n = 0;
    // Only active slots count; a slot being filled is not yet pending.
    for (const Slot& slot : g_slots) n += slot.state.load() == kActive;
    return n;
}

void runTerminationCleanup()
{
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kActive) continue;
        if (slot.kind == Kind::Restore) restoreFromBackup(slot);
        else ::unlink(slot.path);
    }
}

void installTerminationHandlers()
{
    for (const int signal : kTerminationSignals) {
        struct sigaction old {};
        // A signal is skipped when its disposition cannot be read, or when it was ignored at
        // start.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        ::sigemptyset(&action.sa_mask);
        // All termination signals are blocked while the handler runs, so a second one cannot
        // interrupt cleanup on the same thread.
        for (const int other : kTerminationSignals) ::sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace sonorell
