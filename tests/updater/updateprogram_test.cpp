// The Update program itself, run from a program folder: it waits for the client to let go of the
// folder, installs or refuses the archive, logs why, and starts the client in every case.
#include "localdb/folderlock.h"
#include "support/tempfolder.h"
#include "support/testarchives.h"
#include "updater/childprocess.h"
#include "updater/updaterun.h"
#include "updater/upgradeinstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace vanta;
using namespace vanta::test;
namespace fs = std::filesystem;

namespace {

// A client stand-in: a script that writes which version started into started.txt beside it.
std::string standIn(const std::string& version)
{
    // dirname "$0" puts started.txt beside the script, wherever the script is started from. printf
    // writes the version with no newline, so readFile returns it exactly.
    return "#!/bin/sh\nprintf '" + version + "' > \"$(dirname \"$0\")/started.txt\"\n";
}

class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(std::string(VANTA_BINARY_DIR) + "/src/Update", folder.file("Update"));
        folder.writeFile("VantaLedo", standIn("old"));
        fs::permissions(folder.file("VantaLedo"), fs::perms(0755));
    }
    updater::ProgramRun runUpdate() { return updater::runProgram({folder.file("Update")}, 60000); }
    // The version the started client wrote, waiting a bounded time for the detached start.
    std::string startedVersion()
    {
        // Polls up to 100 times at 100 ms, about ten seconds, because the detached client may
        // write its file after Update has exited.
        for (int i = 0; i < 100 && !fs::exists(folder.file("started.txt")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return folder.readFile("started.txt");
    }
    TempFolder folder;
};

} // namespace

TEST_F(UpdateProgram, InstallsTheArchiveAndStartsTheNewClient)
{
    // No Unix modes in the archive: the new client is executable all the same.
    folder.writeFile("Update.rar", zipArchive({{"VantaLedo", standIn("new")}, {gbkBytes("业务单.frf"), "t"}}));
    const auto run = runUpdate();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(startedVersion(), "new");
    EXPECT_EQ(folder.readFile("业务单.frf"), "t");
    const std::string log = folder.readFile("Update.log");
    EXPECT_THAT(log, ::testing::HasSubstr("已替换 VantaLedo"));
    EXPECT_THAT(log, ::testing::HasSubstr("已启动 VantaLedo"));
}

TEST_F(UpdateProgram, UnsafeOrMissingArchiveStartsTheOldClientAndSaysWhy)
{
    struct Case {
        const char* what;
        std::string archive; // empty: no Update.rar
        const char* logged;
    } cases[] = {
        {"parent path", zipFiles({{"VantaLedo", standIn("new")}, {"../evil", "x"}}), "../evil"},
        {"symlink", zipArchive({{"VantaLedo", standIn("new")}, {"evil", "/tmp", S_IFLNK | 0777}}), "符号链接"},
        {"no archive", "", "没有找到升级文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case are removed, so each case's checks see only its own run.
        fs::remove(folder.file("started.txt"));
        fs::remove(folder.file("Update.log"));
        fs::remove(folder.file("Update.rar"));
        // An empty archive string means the case runs with no Update.rar at all.
        if (!c.archive.empty())
            folder.writeFile("Update.rar", c.archive);
        EXPECT_EQ(runUpdate().exitCode, 0);
        EXPECT_EQ(startedVersion(), "old");
        EXPECT_THAT(folder.readFile("Update.log"), ::testing::HasSubstr(c.logged));
        // Neither the folder nor its parent gains the refused entry.
        EXPECT_FALSE(fs::exists(folder.file("evil")));
        EXPECT_FALSE(fs::exists(folder.file("../evil")));
    }
}

TEST_F(UpdateProgram, WaitsUntilTheClientHasLetGoOfTheFolder)
{
    folder.writeFile("Update.rar", zipFiles({{"VantaLedo", standIn("new")}}));
    // Holding this lock stands in for a running client; Update must wait until the lock is
    // released.
    auto client = std::make_unique<db::ProgramFolderLock>(folder.path(), "VantaLedo");
    updater::ProgramRun run;
    // runUpdate blocks while the lock is held, so it runs on its own thread.
    std::thread updater([&] { run = runUpdate(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Still the old client: nothing is replaced while the client holds the folder.
    EXPECT_EQ(folder.readFile("VantaLedo"), standIn("old"));
    EXPECT_FALSE(fs::exists(folder.file("started.txt")));
    // Releasing the lock lets the waiting updater install and start the client; join then waits
    // for the run to finish.
    client.reset();
    updater.join();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(startedVersion(), "new");
}

TEST_F(UpdateProgram, AClientThatNeverLetsGoGetsNothingInstalledAndNoSecondClient)
{
    folder.writeFile("Update.rar", zipFiles({{"VantaLedo", standIn("new")}}));
    db::ProgramFolderLock client(folder.path(), "VantaLedo");
    // runUpdate gives up after waiting 600 ms and returns 1.
    EXPECT_EQ(updater::runUpdate(folder.path(), std::chrono::milliseconds(600)), 1);
    // Gives any client wrongly started by the failed run time to write started.txt before the
    // checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(folder.readFile("VantaLedo"), standIn("old"));
    EXPECT_FALSE(fs::exists(folder.file("started.txt")));
    EXPECT_THAT(folder.readFile("Update.log"), ::testing::HasSubstr("升级未安装"));
    const std::string note = folder.readFile(updater::kFailureNoteName);
    // rfind at position 0 checks that the note starts with the 升级失败： prefix.
    EXPECT_EQ(note.rfind("升级失败：", 0), 0u) << note;
    EXPECT_THAT(note, ::testing::HasSubstr("仍被占用"));
}

TEST_F(UpdateProgram, AFailedInstallLeavesANoteForTheNextStartAndAGoodOneClearsIt)
{
    const std::string archive = zipFiles({{"VantaLedo", standIn("new")}});
    // Dropping the last 8 bytes leaves an incomplete archive. Update still exits 0 and starts the
    // old client.
    folder.writeFile("Update.rar", archive.substr(0, archive.size() - 8));
    EXPECT_EQ(runUpdate().exitCode, 0);
    EXPECT_EQ(startedVersion(), "old");
    const std::string note = folder.readFile(updater::kFailureNoteName);
    EXPECT_EQ(note.rfind("升级失败：", 0), 0u) << note;
    EXPECT_THAT(note, ::testing::HasSubstr("不完整"));

    // Removed so that startedVersion waits for the second run's start instead of reading the first
    // run's file.
    fs::remove(folder.file("started.txt"));
    folder.writeFile("Update.rar", archive);
    EXPECT_EQ(runUpdate().exitCode, 0);
    EXPECT_EQ(startedVersion(), "new");
    // A successful install removes the note left by the failed one.
    EXPECT_FALSE(fs::exists(folder.file(updater::kFailureNoteName)));
}
