// Kill loops: `ledo init`, `ledo upload`, `ledo compact` and the offline save of a sale are killed
// with SIGKILL at random moments; after every kill Ledo.db must open with its key, pass the
// integrity check, hold every draft committed before the kill and no half document, and the user
// must still be able to log in. At the end every draft is uploaded and the server must hold each
// one exactly once. The figures are printed.
#include "program/startup.h"
#include "base/error.h"
#include "base/gbk.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/numbering.h"
#include "documents/pos/posrules.h"
#include "localdb/localdatabase.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/ledorun.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vanta;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kKey = VANTA_LOCAL_DB_PASSWORD;
constexpr int kLinesPerDraft = 2;
constexpr int kMoneyDrafts = 20;

// Saves sales offline through the editors' save, one after another, as the till does while the
// network is down; writes each draft's summary to fd once its local transaction has committed.
[[noreturn]] void saveSalesUntilKilled(const std::string& folder, int firstSerial, int fd)
{
    try {
        db::ProgramFolderLock lock = startup::lockProgramFolder(folder, "VantaLedo");
        documents::ServerLink offline;
        offline.online = [] { return false; };
        offline.goOffline = [] {};
        documents::DocumentSave save([&] { return db::openLocalDatabase(folder, kKey); }, offline,
                                     [](const std::string&) {});
        for (int serial = firstSerial; serial < firstSerial + 500; ++serial) {
            // As the POS window starts a sale: a new local number for today.
            const std::string today = documents::todayIso();
            documents::GoodsDocument doc;
            doc.kind = documents::kPosKind;
            {
                auto conn = db::openLocalDatabase(folder, kKey);
                doc.number = documents::newLocalNumber(conn, documents::kPosKind, documents::kPosTypeName, "进销草稿",
                                                       today, today);
            }
            doc.branchId = 1;
            doc.header.date = today;
            doc.header.typeName = documents::kPosTypeName;
            doc.header.brief = "crash-" + std::to_string(serial);
            for (int i = 1; i <= kLinesPerDraft; ++i) {
                documents::GoodsLine line;
                line.goodsId = i;
                line.goodsName = "商品" + std::to_string(i);
                line.warehouseId = 1;
                line.warehouseName = "主仓库";
                line.quantity = 1;
                line.price = 2.5 * i;
                line.amount = 2.5 * i;
                doc.header.totalQuantity += 1;
                doc.header.totalAmount += 2.5 * i;
                doc.lines.push_back(line);
            }
            doc.lines.push_back(documents::GoodsLine{});
            save.saveGoods(doc);
            const std::string done = doc.header.brief + "\n";
            if (::write(fd, done.data(), done.size()) != static_cast<ssize_t>(done.size()))
                ::_exit(3);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "saver: %s\n", e.what());
        ::_exit(2);
    }
    ::_exit(0);
}

struct Figures {
    int kills = 0;
    int finishedBeforeKill = 0;
    int failedWithoutKill = 0;
    int unusableDatabases = 0;
    int lostDrafts = 0;
    int halfDocuments = 0;
    int lockedOut = 0;
    int leftoverCopiesSeen = 0;
    std::map<std::string, int> killsPerCommand;
};

class LedoCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw.init(true, 1);
        gw.start();
        std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
        folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw.loginPageUrl() + "\r\n"));
        folder.writeFile("pw.txt", "boss123\n");
        const auto r = test::runLedo(folder.path(), "sync-customers"); // the first-time login
        ASSERT_EQ(r.status, 0) << r.output;
        // Money drafts saved offline before the kills: the uploads carry both families.
        auto c = db::openLocalDatabase(folder.path(), kKey);
        db::Transaction t(c);
        for (int i = 1; i <= kMoneyDrafts; ++i) {
            const std::string no = "SK-本地-" + std::to_string(i);
            c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values "
                      "(?1,'2026-12-15','收款单',?2,1,'客户',10,1)",
                      {no, "money-" + std::to_string(i)});
            for (int line = 0; line < kLinesPerDraft; ++line)
                c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values (?1,1,'现金',5,1)",
                          {no});
        }
        t.commit();
    }

    // Runs one saver or ledo command and kills it after delay; returns whether the kill landed.
    bool runAndKill(const std::string& command, std::chrono::microseconds delay, int& serial)
    {
        int pipefd[2] = {-1, -1};
        pid_t pid = -1;
        if (command == "save") {
            if (::pipe(pipefd) != 0)
                throw std::runtime_error("pipe");
            std::cout.flush();
            pid = ::fork();
            if (pid == 0) {
                ::close(pipefd[0]);
                saveSalesUntilKilled(folder.path(), serial, pipefd[1]);
            }
            ::close(pipefd[1]);
            serial += 500;
        } else {
            pid = test::startLedo(folder.path(), command, folder.file("run.out"));
        }
        const auto until = Clock::now() + delay;
        int status = 0;
        bool exited = false;
        while (Clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            ++fig.failedWithoutKill;
            ADD_FAILURE() << command << " failed on its own after a kill before it: "
                          << (command == "save" ? std::string() : folder.readFile("run.out"));
        }
        if (command == "save") {
            std::string text;
            char buf[4096];
            for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
                text.append(buf, static_cast<std::size_t>(n));
            ::close(pipefd[0]);
            std::istringstream in(text);
            for (std::string brief; std::getline(in, brief);)
                committed.push_back(brief);
        }
        return killed;
    }

    // The state a kill may leave: what the next program finds when it opens Ledo.db.
    void checkAfterKill(const std::string& command)
    {
        if (std::filesystem::exists(folder.file(db::kCompactCopyName)))
            ++fig.leftoverCopiesSeen;
        const std::string problem = db::describeDatabaseProblem(folder.file("Ledo.db"), kKey, true);
        if (!problem.empty()) {
            ++fig.unusableDatabases;
            ADD_FAILURE() << "after killing " << command << ": " << problem;
            return;
        }
        auto c = db::openLocalDatabase(folder.path(), kKey);
        std::map<std::string, std::int64_t> lines; // summary -> lines of its one header
        std::map<std::string, int> headers;
        db::Statement st(c, "Select H.摘要,(Select Count(*) From 进销草稿明细 D Where D.单据编号=H.单据编号) "
                            "From 进销草稿 H");
        while (st.step()) {
            ++headers[st.text(0)];
            lines[st.text(0)] = st.integer(1);
        }
        {
            db::Statement money(c, "Select H.摘要,(Select Count(*) From 收付草稿明细 D Where D.单据编号=H.单据编号) "
                                   "From 收付草稿 H");
            while (money.step()) {
                ++headers[money.text(0)];
                lines[money.text(0)] = money.integer(1);
            }
        }
        for (const std::string& brief : everyDraft()) {
            if (headers[brief] != 1 || lines[brief] != kLinesPerDraft) {
                ++fig.lostDrafts;
                ADD_FAILURE() << "after killing " << command << ": draft " << brief << " has " << headers[brief]
                              << " headers and " << lines[brief] << " lines";
            }
        }
        const auto half = std::get<std::int64_t>(
            c.scalar("Select (Select Count(*) From 进销草稿 H Where Not Exists (Select 1 From 进销草稿明细 D "
                     "Where D.单据编号=H.单据编号)) + (Select Count(*) From 进销草稿明细 D Where Not Exists "
                     "(Select 1 From 进销草稿 H Where H.单据编号=D.单据编号)) + (Select Count(*) From 收付草稿 H Where "
                     "Not Exists (Select 1 From 收付草稿明细 D Where D.单据编号=H.单据编号)) + (Select Count(*) From "
                     "收付草稿明细 D Where Not Exists (Select 1 From 收付草稿 H Where H.单据编号=D.单据编号))"));
        if (half != 0) {
            fig.halfDocuments += static_cast<int>(half);
            ADD_FAILURE() << "after killing " << command << ": " << half << " half documents";
        }
        if (c.scalar("Select Count(*) From 职员信息 Where 登陆名='boss' And 密码 Like '$argon2id$%'") !=
            db::Value(std::int64_t(1))) {
            ++fig.lockedOut;
            ADD_FAILURE() << "after killing " << command << ": boss has no password check value";
        }
    }

    // The summaries of every draft committed so far: the money drafts and the saves that returned.
    std::vector<std::string> everyDraft() const
    {
        std::vector<std::string> all = committed;
        for (int i = 1; i <= kMoneyDrafts; ++i)
            all.push_back("money-" + std::to_string(i));
        return all;
    }

    test::GatewayProcess gw;
    test::TempFolder folder;
    std::vector<std::string> committed;
    Figures fig;
};

} // namespace

TEST_F(LedoCrash, KilledCommandsLeaveAUsableDatabaseAndUploadEachDraftOnce)
{
    // A run is repeated by giving its printed seed in VANTA_CRASH_SEED.
    const char* given = std::getenv("VANTA_CRASH_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::mt19937 random(seed);
    std::cout << "crash seed " << seed << std::endl;

    // How long each command takes when left alone: the kills land anywhere in that span.
    std::map<std::string, std::chrono::microseconds> span;
    for (const char* command : {"init", "compact"}) {
        const auto start = Clock::now();
        const auto r = test::runLedo(folder.path(), command);
        ASSERT_EQ(r.status, 0) << command << ": " << r.output;
        span[command] = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }
    span["save"] = std::chrono::milliseconds(400);
    span["upload"] = std::chrono::milliseconds(400);

    // Commands are drawn by weight until enough kills have landed; a save comes first so there
    // is something to upload. The span adapts: a run that ended before its kill shortens it, a
    // kill lengthens it a little, so most runs are killed and some end, which shows that the next
    // command works after a kill without any clean-up.
    const std::vector<std::pair<std::string, double>> weights = {
        {"save", 35}, {"upload", 30}, {"compact", 17}, {"init", 18}};
    std::vector<double> w;
    for (const auto& entry : weights)
        w.push_back(entry.second);
    std::discrete_distribution<int> pick(w.begin(), w.end());
    constexpr int kKillsWanted = 210;
    const auto deadline = Clock::now() + std::chrono::minutes(7);
    int serial = 1;
    for (int round = 0; fig.kills < kKillsWanted && round < 2 * kKillsWanted; ++round) {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the kill loop ran out of time after " << fig.kills << " kills";
            break;
        }
        const std::string command = round == 0 ? std::string("save") : weights[static_cast<std::size_t>(pick(random))].first;
        auto& s = span[command];
        std::uniform_int_distribution<long> at(0, s.count());
        if (runAndKill(command, std::chrono::microseconds(at(random)), serial)) {
            ++fig.kills;
            ++fig.killsPerCommand[command];
            s = s * 102 / 100;
        } else {
            ++fig.finishedBeforeKill;
            s = s * 85 / 100;
        }
        checkAfterKill(command);
    }

    // The next commands work without any clean-up by hand, and each draft reaches the server once.
    for (const char* command : {"upload", "compact", "init", "upload"}) {
        const auto r = test::runLedo(folder.path(), command);
        EXPECT_EQ(r.status, 0) << command << ": " << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file(db::kCompactCopyName)));
    checkAfterKill("nothing");
    int duplicated = 0, missing = 0;
    {
        test::ServerDb server(gw);
        for (const std::string& brief : everyDraft()) {
            const std::string table = brief.rfind("money-", 0) == 0 ? "收付款单" : "进销单据";
            const auto n =
                std::get<std::int64_t>(server.scalar("Select Count(*) From " + table + " Where 摘要=?1", {brief}));
            duplicated += n > 1;
            missing += n == 0;
        }
        auto c = db::openLocalDatabase(folder.path(), kKey);
        EXPECT_EQ(c.scalar("Select Count(*) From 进销草稿 Where 服务器 Is Null"), db::Value(std::int64_t(0)));
        EXPECT_EQ(c.scalar("Select Count(*) From 收付草稿 Where 服务器 Is Null"), db::Value(std::int64_t(0)));
    }

    std::cout << "kills " << fig.kills;
    for (const auto& [command, n] : fig.killsPerCommand)
        std::cout << " (" << command << " " << n << ")";
    std::cout << "; finished before the kill " << fig.finishedBeforeKill << "; failed on their own "
              << fig.failedWithoutKill << "\ndrafts committed " << everyDraft().size() << "; unusable databases "
              << fig.unusableDatabases << "; lost drafts " << fig.lostDrafts << "; half documents "
              << fig.halfDocuments << "; users locked out " << fig.lockedOut << "; leftover copies seen "
              << fig.leftoverCopiesSeen << "\non the server: duplicated " << duplicated << ", missing " << missing
              << std::endl;
    EXPECT_GE(fig.kills, 200);
    EXPECT_GT(committed.size(), 50u);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(missing, 0);
}
