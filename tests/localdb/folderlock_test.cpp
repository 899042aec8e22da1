// One writer per program folder: the lock file, the refusal naming the holder, and locks of ended
// programs that never block.
#include "program/startup.h"
#include "base/error.h"
#include "localdb/folderlock.h"
#include "localdb/localdatabase.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vanta;
using namespace vanta::db;

namespace {

std::string refusal(const std::string& folder, const std::string& program)
{
    try {
        ProgramFolderLock lock(folder, program);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

} // namespace

TEST(ProgramFolderLock, ASecondHolderIsRefusedWithTheFirstOnesNameAndProcess)
{
    test::TempFolder dir;
    {
        ProgramFolderLock client(dir.path(), "VantaLedo");
        ASSERT_TRUE(client.held());
        const std::string text = refusal(dir.path(), "ledo upload");
        EXPECT_NE(text.find("程序文件夹正在被 VantaLedo（进程号 " + std::to_string(::getpid())), std::string::npos)
            << text;
        // The holder's own name stays in the file while it runs.
        EXPECT_NE(dir.readFile(kLockFileName).find("program=VantaLedo\n"), std::string::npos);
    }
    // Released at the end of the run: the next one gets it.
    EXPECT_EQ(refusal(dir.path(), "ledo upload"), "");
    EXPECT_TRUE(std::filesystem::exists(dir.file(kLockFileName)));
}

// The lock dies with its process, however it ends: a lock file left by a killed program, even one
// still naming it, never blocks the next start.
TEST(ProgramFolderLock, AKilledHoldersLockFileDoesNotBlock)
{
    test::TempFolder dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ProgramFolderLock lock(dir.path(), "ledo init");
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    const std::string busy = refusal(dir.path(), "VantaLedo");
    EXPECT_NE(busy.find("ledo init（进程号 " + std::to_string(child)), std::string::npos) << busy;

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_NE(dir.readFile(kLockFileName).find("pid=" + std::to_string(child)), std::string::npos);
    EXPECT_EQ(refusal(dir.path(), "VantaLedo"), "");
}

// Taking the lock at the start also clears what a killed run of the program left behind, and
// nothing else.
TEST(ProgramFolderLock, StartupLockRemovesOnlyTheProgramsOwnLeftovers)
{
    test::TempFolder dir;
    for (const std::string& name : ownTemporaryFiles()) {
        dir.writeFile(name, "left over");
        dir.writeFile(name + "-journal", "left over");
    }
    dir.writeFile("temp.db", "the user's");
    dir.writeFile("Ledo.db-journal", "a hot journal SQLite still needs");
    {
        ProgramFolderLock lock = startup::lockProgramFolder(dir.path(), "VantaLedo");
        for (const std::string& name : ownTemporaryFiles()) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
            EXPECT_FALSE(std::filesystem::exists(dir.file(name + "-journal"))) << name;
        }
        EXPECT_EQ(dir.readFile("temp.db"), "the user's");
        EXPECT_EQ(dir.readFile("Ledo.db-journal"), "a hot journal SQLite still needs");
        // A file planted while the lock is held is not touched by a refused second start.
        dir.writeFile(kCompactCopyName, "being written");
        EXPECT_THROW(startup::lockProgramFolder(dir.path(), "ledo compact"), Error);
        EXPECT_EQ(dir.readFile(kCompactCopyName), "being written");
    }
}

TEST(ProgramFolderLock, AFolderThatCannotHoldTheLockFileIsSaidSo)
{
    const std::string text = refusal("/nonexistent-folder/", "VantaLedo");
    EXPECT_EQ(text.rfind("无法锁定程序文件夹", 0), 0u) << text;
}
