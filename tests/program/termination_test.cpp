// The termination signals: each removes the files in the table and ends the program with
// 128 + its number. SIGQUIT (Ctrl+\) is one of them, as SIGINT, SIGTERM and SIGHUP are; the
// editor and sonorell-cli both install this handler first thing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "program/termination.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using namespace testing;

TEST(Termination, EverySignalRemovesTheTemporaryFilesAndEndsWith128PlusItsNumber)
{
    TempDir dir;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(signal));
        const auto save = dir / ".sonorell-abcdef.tmp";
        const auto undo = dir / "sruabcdef";
        writeText(save, "half a save");
        writeText(undo, "a snapshot");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            installTerminationHandlers();
            registerRemoval(save.string());
            registerRemoval(undo.string());
            ::raise(signal);
            ::_exit(0);  // not reached: the handler ends the program
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_FALSE(std::filesystem::exists(save));
        EXPECT_FALSE(std::filesystem::exists(undo));
    }
}

}  // namespace
}  // namespace sonorell
