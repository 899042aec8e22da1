// 软件升级 against a real vanta-gateway serving the upgrade archive: the download and its failures
// (the client says why, keeps running and keeps the old Update.rar), the start of the real Update
// program, the end of the client without the exit question, and the new client started.
#include "shell/tdm.h"
#include "shell/tf_loading.h"
#include "app/tf_main.h"
#include "app/commands/ui_upgrade.h"
#include "app/commands/upgrade.h"
#include "server/gatewayclient.h"
#include "support/gatewayprocess.h"
#include "support/ui/programfixture.h"
#include "support/ui/recordingdesktop.h"
#include "support/testarchives.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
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

// Builds a shell script that, when run, writes the given text to started.txt in its own folder;
// the text goes inside printf's single-quoted format, so it must contain no quote or percent sign.
std::string standIn(const std::string& version)
{
    return "#!/bin/sh\nprintf '" + version + "' > \"$(dirname \"$0\")/started.txt\"\n";
}

// One gateway process serves a shared folder of prepared archives to all tests of the suite, while
// each test has its own program folder, window and recording desktop.
class UpgradeCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Update.rar is a zip holding a VantaLedo script that records "new" and two templates, one
        // in the 报表 subfolder, with names given as gbkBytes returns them.
        files = new TempFolder;
        files->writeFile("Update.rar", zipArchive({{"VantaLedo", standIn("new")},
                                                   {gbkBytes("业务单.frf"), "new template"},
                                                   {gbkBytes("报表/POS销售.frf"), "pos template"}}));
        files->writeFile("empty.rar", "");
        files->writeFile("page.html", "<html><body>升级</body></html>");
        // This archive has an entry named ../evil, which points outside the program folder.
        files->writeFile("unsafe.rar", zipFiles({{"VantaLedo", standIn("evil")}, {"../evil", "x"}}));
        const std::string whole = files->readFile("Update.rar");
        // cut.rar is the good archive without its last 12 bytes.
        files->writeFile("cut.rar", whole.substr(0, whole.size() - 12));
        // 3u << 20 is 3,145,728 zero bytes once unpacked, more than the 2 MB unpack limit the
        // failure test sets.
        files->writeFile("bomb.rar", zipOfZeros("VantaLedo", 3u << 20));
        gateway = new GatewayProcess;
        gateway->init(false);
        gateway->start(files->path());
    }
    // The gateway is deleted first because it serves from the files folder.
    static void TearDownTestSuite()
    {
        delete gateway;
        delete files;
    }
    void SetUp() override
    {
        // The login address is unreachable; each test sets the upgrade address on its own through
        // upgrade().
        f.setAddress(unreachableAddress());
        f.addStaff(1, "li", "x");
        f.tdm().session.userName = "李强";
        f.tdm().session.branchStoreId = "1";
        f.tdm().session.roleString = "|2|";
        f.loadLists();
        auto d = std::make_unique<RecordingDesktop>();
        desktop = d.get();
        f.tdm().setDesktopServices(std::move(d));
        registerUpgradeCommands(f.tdm().openers);
        window = std::make_unique<TF_Main>(f.tdm());
        // busy has the window as its Qt parent, so the window deletes it.
        busy = new TF_Loading(window.get());
        f.tdm().busy = busy;
        // Every failure case checks that this content survives unchanged.
        f.folder().writeFile("Update.rar", "the archive of the last upgrade");
    }
    void TearDown() override { f.tdm().busy = nullptr; }
    // Queues one Yes for the upgrade question; an empty address is passed on as it is.
    void upgrade(const std::string& address)
    {
        f.tdm().settings().upgradeAddress = address;
        f.sm().answer(true);
        window->findChild<QAction*>(QStringLiteral("N_Update"))->trigger();
    }
    // The files the download may have left beside Update.rar.
    std::vector<std::string> temporaryFiles()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f.folder().path()))
            if (e.path().filename().string().rfind(".Update.rar.", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    static TempFolder* files;
    static GatewayProcess* gateway;
    ProgramFixture f;
    RecordingDesktop* desktop = nullptr;
    std::unique_ptr<TF_Main> window;
    TF_Loading* busy = nullptr;
};

TempFolder* UpgradeCommand::files = nullptr;
GatewayProcess* UpgradeCommand::gateway = nullptr;

} // namespace

TEST_F(UpgradeCommand, DownloadsStartsUpdateAndEndsWithoutTheExitQuestion)
{
    // The real Update program, built with the project, must sit beside the client for the upgrade
    // to start it.
    fs::copy_file(std::string(VANTA_BINARY_DIR) + "/src/Update", f.folder().file("Update"));
    // A leftover download file, which the temporaryFiles check below expects to be gone.
    f.folder().writeFile(".Update.rar.Ab12Cd", "left by a client killed while downloading");
    // The old client records "old" if it is run, so started.txt tells which client the updater
    // started.
    f.folder().writeFile("VantaLedo", standIn("old"));
    f.folder().writeFile("业务单.frf", "old template");
    window->addChild(new QWidget);
    upgrade(gateway->baseUrl() + "Update.rar");
    // Only the upgrade question was asked, and no exit question was asked before the client ended.
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QString::fromUtf8(upgrade::kQuestion)});
    // The windows close once the archive is in place, just before the updater starts.
    EXPECT_TRUE(window->mdiArea()->subWindowList().isEmpty());
    // The recording desktop saw the client end exactly once.
    EXPECT_EQ(desktop->ended, 1);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(f.folder().readFile("Update.rar"), files->readFile("Update.rar"));
    EXPECT_TRUE(temporaryFiles().empty());

    // The updater replaces the files and starts the new client.
    for (int i = 0; i < 300 && !fs::exists(f.folder().file("started.txt")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop above waits at most 300 × 100 ms = 30 s for the new client's mark.
    EXPECT_EQ(f.folder().readFile("started.txt"), "new");
    EXPECT_EQ(f.folder().readFile("业务单.frf"), "new template");
    EXPECT_EQ(f.folder().readFile("报表/POS销售.frf"), "pos template");
    struct stat st{};
    ASSERT_EQ(::stat(f.folder().file("VantaLedo").c_str(), &st), 0);
    // 0111 is the execute bit for owner, group and others; the replaced client must have all
    // three.
    EXPECT_EQ(st.st_mode & 0111, 0111u);
    const std::string log = f.folder().readFile("Update.log");
    EXPECT_THAT(log, ::testing::HasSubstr("已替换 业务单.frf"));
    EXPECT_THAT(log, ::testing::HasSubstr("已替换 VantaLedo"));
    EXPECT_THAT(log, ::testing::HasSubstr("已新增 报表/POS销售.frf"));
}

TEST_F(UpgradeCommand, FailedDownloadsSayWhyAndKeepTheClientAndTheOldArchive)
{
    fs::copy_file(std::string(VANTA_BINARY_DIR) + "/src/Update", f.folder().file("Update"));
    // A 2 MB unpack limit makes bomb.rar, at 3 MiB unpacked, exceed it.
    f.setSetting("升级解压上限MB", "2");
    auto* child = new QWidget;
    window->addChild(child);
    struct Case {
        std::string address;
        const char* said;
        // Set for cases where the whole file arrived and was refused; these must not be reported
        // as a failed download.
        bool downloaded = false; // the whole file arrived and was refused: not a failed download
    } cases[] = {
        {gateway->baseUrl() + "missing.rar", "HTTP 404"},
        {"", "没有设置升级地址"},
        {gateway->baseUrl() + "empty.rar", "空的"},
        {gateway->baseUrl() + "page.html", "不是可以解压的压缩包", true},
        {gateway->baseUrl() + "unsafe.rar", "../evil", true},
        {gateway->baseUrl() + "cut.rar", "不完整", true},
        {gateway->baseUrl() + "bomb.rar", "2 MB 的上限", true},
        {"file:///etc/passwd", "不是 http 或 https"},
        {unreachableAddress(), "连接服务器失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        f.sm().clear();
        upgrade(c.address);
        // Two messages: the upgrade question and one error, also for the empty address, which is
        // refused after the question.
        ASSERT_EQ(f.sm().messages().size(), 2u);
        EXPECT_EQ(f.sm().messages().back().kind, ScriptedMessages::Kind::Error);
        EXPECT_THAT(f.sm().last().toStdString(), ::testing::HasSubstr(c.said));
        // Said once: a refused archive was downloaded all the same, and no sentence ends twice.
        EXPECT_THAT(f.sm().last().toStdString(), ::testing::Not(::testing::HasSubstr("。。")));
        if (c.downloaded) {
            EXPECT_THAT(f.sm().last().toStdString(), ::testing::Not(::testing::HasSubstr("下载升级文件失败")));
        }
        // The windows stay open: nothing is closed for a download or check that failed.
        EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
        EXPECT_FALSE(child->parentWidget()->isHidden());
        // The client did not end and the busy window is hidden again after each failure.
        EXPECT_EQ(desktop->ended, 0);
        EXPECT_FALSE(busy->isVisible());
        EXPECT_EQ(f.folder().readFile("Update.rar"), "the archive of the last upgrade");
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// No Update program is copied into the folder here, so starting it fails after a good download.
TEST_F(UpgradeCommand, MissingUpdaterKeepsTheClientRunning)
{
    upgrade(gateway->baseUrl() + "Update.rar");
    EXPECT_EQ(desktop->ended, 0);
    EXPECT_EQ(f.sm().messages().back().kind, ScriptedMessages::Kind::Error);
    EXPECT_THAT(f.sm().last().toStdString(), ::testing::HasSubstr("无法启动升级程序"));
}

TEST_F(UpgradeCommand, DownloadLargerThanTheLimitIsRefused)
{
    // downloadArchive is called directly with a 64-byte limit, which the suite's Update.rar
    // exceeds.
    server::GatewayClient http(f.tdm().gatewayOptions());
    upgrade::DownloadLimits limits;
    limits.maxBytes = 64;
    try {
        upgrade::downloadArchive(http, gateway->baseUrl() + "Update.rar", f.folder().path(), limits);
        // Reached only if the download did not throw.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("过大"));
    }
    EXPECT_EQ(f.folder().readFile("Update.rar"), "the archive of the last upgrade");
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(UpgradeCommand, AWindowThatKeepsItsDocumentAfterTheDownloadCancelsTheUpgrade)
{
    fs::copy_file(std::string(VANTA_BINARY_DIR) + "/src/Update", f.folder().file("Update"));
    f.folder().writeFile("VantaLedo", standIn("old"));
    // A child that refuses to close, the way a window keeping its unsaved document does.
    struct Keeping : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    };
    window->addChild(new Keeping);
    // The download succeeds, but the refused close stops the upgrade before the updater starts.
    upgrade(gateway->baseUrl() + "Update.rar");
    EXPECT_EQ(desktop->ended, 0);
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
    // The wait gives a wrongly started updater time to write started.txt.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(f.folder().file("started.txt")));
    // The old client script is untouched, so nothing was replaced.
    EXPECT_EQ(f.folder().readFile("VantaLedo"), standIn("old"));
}
