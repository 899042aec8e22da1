// The client's start at a big shop, the real path headless (offscreen platform): Set.ini read, the
// startup lists, the login dialog with Enter (local path: password check, gateway login), the main
// window and the session's windows, then the POS window ready to scan. Every start runs in a fresh
// child process, so its peak resident memory (VmHWM) is its own.
//
// The data: the demo shop of benchshop.h (scale 100 unless VANTA_BENCH_SCALE says otherwise).
//
// BM_SoakSales rings up sales one after the other at the same POS window (F7, a scan, F9 with the
// collection dialog answered by keys, online), to see whether memory grows with the sales.
#include "program/startup.h"
#include "shell/tdm.h"
#include "shell/tf_loading.h"
#include "app/tf_main.h"
#include "shell/ui_errorreport.h"
#include "shell/ui_openers.h"
#include "app/registration.h"
#include "shell/ui_skins.h"
#include "shell/ui_translations.h"
#include "localdb/connection.h"
#include "session/login.h"
#include "app/tf_login.h"
#include "benchshop.h"
#include "documents/goodsstock.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vanta;
namespace fs = std::filesystem;

namespace {

using namespace vanta::bench;

// A message during the start is a failure of the run: it is written out and the start stops.
class BenchMessages : public MessageService {
public:
    void warning(const QString& text) override { stop("warning", text); }
    bool question(const QString& text) override
    {
        if (discardAnswer && text == QStringLiteral("当前单据处于编辑状态。是否要废弃？"))
            return true;
        stop("question", text);
        return false;
    }
    bool discardAnswer = false; // the soak discards the start's two scans with Yes
    void error(const QString& text) override { stop("error", text); }
    void information(const QString& text) override { stop("information", text); }

private:
    [[noreturn]] static void stop(const char* kind, const QString& text)
    {
        std::fprintf(stderr, "startup_bench: unexpected %s: %s\n", kind, text.toUtf8().constData());
        ::_exit(3);
    }
};

// What one start measured (ms, MB), as the child reports it.
struct Figures {
    double qt = 0;          // application object, skin, translations
    double settings = 0;    // Set.ini read and checked, folder lock
    double lists = 0;       // the startup lists Q_ZY, Q_ZH, Q_CK
    double password = 0;    // the password check on its own (Argon2id), part of login
    double login = 0;       // Enter to login succeeded: staff row, password check, gateway login
    double mainWindow = 0;  // TF_Main and the busy window
    double session = 0;     // the session's datasets and long-lived windows
    double pos = 0;         // main window shown until the POS window is ready to scan
    double ready = 0;       // Enter to POS ready
    double rssReady = 0;    // peak resident memory when the POS window is ready
    double firstScan = 0;   // a scan typed at once: Enter in E_Serial until the line shows
    double scan = 0;        // a second scan
    double listsDone = 0;   // Enter until the first scanned line shows
    double rssEnd = 0;      // peak resident memory with every list in
    double rssLogin = 0;    // peak resident memory when the login dialog shows (Qt, lists)
    double rssNow = 0;      // resident memory with every list in (every picker usable)
    double listsIn = 0;     // Enter until the goods picker lists goods
    double soakSales = 0;   // sales rung up (BM_SoakSales)
    double soakSaleMs = 0;  // per sale, after the first 50
    double rssSoakStart = 0; // resident memory after the first 50 sales
    double rssSoakEnd = 0;  // resident memory after the last
    double heapSoakStart = 0; // heap in use (malloc) after the first 50 sales
    double heapSoakEnd = 0;   // heap in use after the last
};
constexpr int kFigures = sizeof(Figures) / sizeof(double);

// Bytes the program holds from malloc (small blocks and mapped ones), in MB.
double heapInUseMb()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Types a code into E_Serial with Enter; ms until the total quantity shows want.
double scanCode(QWidget* pos, const std::string& code, const QString& want)
{
    auto* serial = pos->findChild<QLineEdit*>(QStringLiteral("E_Serial"));
    auto* total = pos->findChild<QLabel*>(QStringLiteral("L_SumNumber"));
    if (!serial || !total)
        fail("POS window without E_Serial or L_SumNumber");
    serial->setFocus();
    serial->setText(QString::fromStdString(code));
    const auto t = Clock::now();
    QTest::keyClick(serial, Qt::Key_Return);
    for (int i = 0; i < 100000 && total->text() != want; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = msSince(t);
    if (total->text() != want)
        fail("scan of " + code + " did not add a line: total " + total->text().toStdString());
    return ms;
}

// Waits until the goods picker lists goods (its list is in: every picker usable).
void waitForPickers(QWidget& mainWindow)
{
    auto* picker = mainWindow.findChild<QDialog*>(QStringLiteral("TF_SelectGoods"));
    auto* grid = picker ? picker->findChild<QTableView*>(QStringLiteral("SDBG")) : nullptr;
    if (!grid || !grid->model())
        fail("no goods picker");
    const auto t = Clock::now();
    while (grid->model()->rowCount() == 0 && msSince(t) < 300000)
        QTest::qWait(5);
    if (grid->model()->rowCount() == 0)
        fail("the goods picker stayed empty");
}

// One sale at the POS window as a cashier rings it up: F7 for a new sale, a scan, F9 and the
// collection dialog answered with the cash typed and F8. Online, so it goes to the gateway.
void ringUpSale(QWidget* pos, const std::string& code)
{
    auto* serial = pos->findChild<QLineEdit*>(QStringLiteral("E_Serial"));
    auto* total = pos->findChild<QLabel*>(QStringLiteral("L_SumNumber"));
    QTest::keyClick(serial, Qt::Key_F7);
    if (total->text() != QStringLiteral("0"))
        fail("F7 did not start a new sale");
    scanCode(pos, code, QStringLiteral("1"));
    bool collected = false;
    QTimer::singleShot(0, [&collected] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* cash = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("NE_Cash")) : nullptr;
        if (!cash)
            fail("no collection dialog");
        cash->setFocus();
        cash->selectAll();
        QTest::keyClicks(cash, QStringLiteral("99999"));
        QTest::keyClick(cash, Qt::Key_F8);
        collected = true;
    });
    QTest::keyClick(serial, Qt::Key_F9);
    if (!collected)
        fail("the collection dialog did not show");
    auto* mark = pos->findChild<QWidget*>(QStringLiteral("L_Server"));
    if (mark && !mark->isVisible())
        fail("the sale did not reach the gateway");
}

// One start, in the child process; with sales, that many sales follow at the POS window.
Figures startOnce(const std::string& folder, const std::string codes[2], int sales = 0)
{
    Figures f;
    auto t = Clock::now();
    int argc = 1;
    char name[] = "VantaLedo";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    applySkin(app, skinNames().front());
    installChineseTranslations(app);
    f.qt = msSince(t);

    t = Clock::now();
    auto tdm = std::make_unique<TDM>(folder, std::make_unique<BenchMessages>());
    app.setMessageService(&tdm->SM());
    startup::loadConfiguration(tdm->session, folder);
    db::ProgramFolderLock lock = startup::lockProgramFolder(folder, "VantaLedo");
    if (sales > 0) {
        // A sale needs a customer, a salesperson and an issuer.
        Shop& s = shop();
        tdm->settings().defaultCustomer = s.customerId;
        tdm->settings().salesAssistant = std::atoll(s.staffId.c_str());
        tdm->settings().stockIssuer = std::atoll(s.staffId.c_str());
    }
    f.settings = msSince(t);

    t = Clock::now();
    tdm->openStartupLists();
    registerChildWindows(*tdm);
    f.lists = msSince(t);

    app.setQuitOnLastWindowClosed(false);
    auto login = std::make_unique<TF_Login>(*tdm);
    login->show();
    login->E_User->setText(QStringLiteral("demo"));
    login->E_Pass->setText(QStringLiteral("demo123"));
    QApplication::processEvents();
    f.rssLogin = peakRssMb();
    {
        // The password check alone, as the login runs it (it stays as costly as it is on purpose).
        auto conn = tdm->openLocal();
        const auto row = login::findStaff(conn, "demo");
        const auto p = Clock::now();
        if (login::localRefusal(row, "demo123"))
            fail("the demo user's local password does not match");
        f.password = msSince(p);
    }

    const auto enter = Clock::now();
    QTest::keyClick(login->E_Pass, Qt::Key_Return);
    if (!tdm->session.loginSucceeded)
        fail("login did not succeed");
    if (!tdm->session.online())
        fail("login ended offline");
    login.reset();
    f.login = msSince(enter);

    t = Clock::now();
    TF_Main mainWindow(*tdm);
    TF_Loading busy(&mainWindow);
    tdm->busy = &busy;
    f.mainWindow = msSince(t);
    t = Clock::now();
    for (const auto& create : tdm->openers.sessionWindows)
        create(*tdm, &mainWindow);
    f.session = msSince(t);

    t = Clock::now();
    app.setQuitOnLastWindowClosed(true);
    mainWindow.show();
    QWidget* pos = nullptr;
    for (int i = 0; i < 100000; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        pos = mainWindow.findChild<QWidget*>(QStringLiteral("TF_POS"));
        if (pos && pos->isVisible() && pos->findChild<QLineEdit*>(QStringLiteral("E_Serial"))->isEnabled())
            break;
        pos = nullptr;
    }
    if (!pos)
        fail("the POS window did not open");
    f.pos = msSince(t);
    f.ready = msSince(enter);
    f.rssReady = peakRssMb();

    f.firstScan = scanCode(pos, codes[0], QStringLiteral("1"));
    f.listsDone = msSince(enter);
    f.scan = scanCode(pos, codes[1], QStringLiteral("2"));
    waitForPickers(mainWindow);
    f.listsIn = msSince(enter);
    f.rssEnd = peakRssMb();
    f.rssNow = statusMb("VmRSS:");
    if (std::getenv("VANTA_BENCH_MALLOC_STATS")) {
        // Where the resident memory is: the heap's arenas, then the mappings.
        malloc_stats();
        std::fprintf(stderr, "%s", readFile("/proc/self/smaps_rollup").c_str());
    }
    if (sales > 0) {
        // The two scans above are an unsaved sale: the first F7 asks to discard it.
        static_cast<BenchMessages&>(tdm->SM()).discardAnswer = true;
        pos->findChild<QLineEdit*>(QStringLiteral("E_Serial"))->setFocus();
        constexpr int warmUp = 50;
        Clock::time_point started;
        for (int i = 0; i < sales; ++i) {
            if (i == warmUp) {
                f.rssSoakStart = statusMb("VmRSS:");
                f.heapSoakStart = heapInUseMb();
                started = Clock::now();
            }
            ringUpSale(pos, codes[i % 2]);
        }
        f.soakSales = sales;
        f.soakSaleMs = msSince(started) / (sales - warmUp);
        f.rssSoakEnd = statusMb("VmRSS:");
        f.heapSoakEnd = heapInUseMb();
        // For a heap profiler: what the sales left alive counts as leaked when the process ends
        // here (compare a short soak with a long one).
        if (std::getenv("VANTA_BENCH_EXIT_AFTER_SOAK")) {
            std::fprintf(stderr, "soak: %d sales, resident %.1f -> %.1f MB, heap %.1f -> %.1f MB\n", sales,
                         f.rssSoakStart, f.rssSoakEnd, f.heapSoakStart, f.heapSoakEnd);
            ::kill(shop().gateway.pid, SIGTERM); // no destructor stops it after _exit
            ::_exit(0);
        }
    }
    tdm->busy = nullptr;
    return f;
}

// Runs one start in a child process and reads its figures. VANTA_BENCH_IN_PROCESS runs it in this
// process instead (one start, for a heap profiler that does not follow a fork).
Figures startInChild(int sales = 0)
{
    Shop& s = shop();
    const std::string folder = s.program.string() + "/";
    if (std::getenv("VANTA_BENCH_IN_PROCESS")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return startOnce(folder, s.barcodes, sales);
    }
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        fail("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Figures f;
        try {
            f = startOnce(folder, s.barcodes, sales);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "startup_bench: %s\n", e.what());
            ::_exit(2);
        }
        if (::write(pipeFd[1], &f, sizeof f) != sizeof f)
            ::_exit(4);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    Figures f;
    const auto n = ::read(pipeFd[0], &f, sizeof f);
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the start failed (child status " + std::to_string(status) + ")");
    return f;
}

// The median of each figure over the runs (the machine is shared: single runs are noisy).
Figures medians(const std::vector<Figures>& runs)
{
    Figures m;
    double* out = reinterpret_cast<double*>(&m);
    for (int i = 0; i < kFigures; ++i) {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(reinterpret_cast<const double*>(&f)[i]);
        std::sort(v.begin(), v.end());
        out[i] = v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    return m;
}

void BM_LoginToPosReady(benchmark::State& state)
{
    Shop& s = shop();
    std::vector<Figures> runs;
    for (auto _ : state) {
        runs.push_back(startInChild());
        state.SetIterationTime(runs.back().listsDone / 1000);
    }
    const Figures m = medians(runs);
    state.counters["qt_ms"] = m.qt;
    state.counters["settings_ms"] = m.settings;
    state.counters["lists_ms"] = m.lists;
    state.counters["password_ms"] = m.password;
    state.counters["login_ms"] = m.login;
    state.counters["main_ms"] = m.mainWindow;
    state.counters["session_ms"] = m.session;
    state.counters["pos_ms"] = m.pos;
    state.counters["ready_ms"] = m.ready;
    state.counters["rss_ready_MB"] = m.rssReady;
    state.counters["scan1_ms"] = m.firstScan;
    state.counters["scan_ms"] = m.scan;
    state.counters["complete_ms"] = m.listsDone;
    state.counters["lists_in_ms"] = m.listsIn;
    state.counters["rss_peak_MB"] = m.rssEnd;
    state.counters["rss_login_MB"] = m.rssLogin;
    state.counters["rss_now_MB"] = m.rssNow;
    if (s.seedServerS > 0)
        state.counters["seed_server_s"] = s.seedServerS;
    if (s.ledoInitS > 0)
        state.counters["ledo_init_s"] = s.ledoInitS;
}
BENCHMARK(BM_LoginToPosReady)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The yardstick of the first scan: the sqlcipher shell running the goods-with-stock statement of
// the demo user's store once on the same Ledo.db (start, key, every row written to /dev/null).
void BM_ShellGoodsStatement(benchmark::State& state)
{
    Shop& s = shop();
    std::string sql = lists::goodsStockStatement();
    for (const std::string& value : {std::to_string(s.storeId), std::string("-9223372036854775808"),
                                    std::string("9223372036854775807")})
        sql.replace(sql.find('?'), 1, value);
    const std::string ledoDb = (s.program / "Ledo.db").string();
    std::vector<double> times;
    for (auto _ : state) {
        const auto t = Clock::now();
        if (run({"/usr/bin/sqlcipher", ledoDb, "PRAGMA key='" VANTA_LOCAL_DB_PASSWORD "'; " + sql + ";"}, "/dev/null") != 0)
            fail("sqlcipher failed on the goods statement");
        times.push_back(msSince(t));
        state.SetIterationTime(times.back() / 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_ShellGoodsStatement)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Memory over a day of sales: 1000 sales in a row at the POS window (VANTA_BENCH_SALES for another
// number), resident memory after the first 50 and after the last.
void BM_SoakSales(benchmark::State& state)
{
    const char* n = std::getenv("VANTA_BENCH_SALES");
    const int sales = std::max(100, n ? std::atoi(n) : 1000);
    for (auto _ : state) {
        const Figures f = startInChild(sales);
        state.SetIterationTime(f.soakSaleMs / 1000);
        state.counters["sales"] = f.soakSales;
        state.counters["sale_ms"] = f.soakSaleMs;
        state.counters["rss_lists_MB"] = f.rssNow;
        state.counters["rss_soak_start_MB"] = f.rssSoakStart;
        state.counters["rss_soak_end_MB"] = f.rssSoakEnd;
        state.counters["rss_growth_MB"] = f.rssSoakEnd - f.rssSoakStart;
        state.counters["heap_growth_MB"] = f.heapSoakEnd - f.heapSoakStart;
    }
}
BENCHMARK(BM_SoakSales)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// User and system processor time of a process so far, in ms (/proc/PID/stat).
double processCpuMs(pid_t pid)
{
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && in >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The first login at a fresh till through the window: a new program folder (blank Ledo.db),
// Enter on the login dialog, the whole download with the progress window, until the login
// succeeded. Its desktop shortcut goes into a folder of the bench.
double firstLoginOnce(const std::string& folder, const std::string& home)
{
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    int argc = 1;
    char name[] = "VantaLedo";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    auto tdm = std::make_unique<TDM>(folder, std::make_unique<BenchMessages>());
    app.setMessageService(&tdm->SM());
    startup::loadConfiguration(tdm->session, folder);
    db::ProgramFolderLock lock = startup::lockProgramFolder(folder, "VantaLedo");
    tdm->openStartupLists();
    registerChildWindows(*tdm);
    app.setQuitOnLastWindowClosed(false);
    TF_Login login(*tdm);
    login.show();
    login.E_User->setText(QStringLiteral("demo"));
    login.E_Pass->setText(QStringLiteral("demo123"));
    QApplication::processEvents();
    const auto enter = Clock::now();
    QTest::keyClick(login.E_Pass, Qt::Key_Return);
    const double ms = msSince(enter);
    if (!tdm->session.loginSucceeded)
        fail("the first-time login did not succeed");
    return ms;
}

void BM_FirstTimeLogin(benchmark::State& state)
{
    Shop& s = shop();
    const fs::path folder = s.dir / "first-login";
    const fs::path home = s.dir / "first-login-home";
    for (auto _ : state) {
        fs::remove_all(folder);
        fs::create_directories(home);
        const std::string make = std::string(VANTA_SOURCE_DIR) + "/scripts/make-program-folder.sh";
        if (run({"/bin/bash", make, VANTA_BINARY_DIR, folder.string(), s.gateway.loginPage}, s.dir / "seed.log") != 0)
            fail("make-program-folder.sh failed");
        int pipeFd[2];
        if (::pipe(pipeFd) != 0)
            fail("pipe");
        const double gatewayBefore = processCpuMs(s.gateway.pid);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            double ms[2] = {0, 0};
            try {
                ms[0] = firstLoginOnce(folder.string() + "/", home.string());
                ms[1] = processCpuMs(::getpid());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "startup_bench: %s\n", e.what());
                ::_exit(2);
            }
            if (::write(pipeFd[1], ms, sizeof ms) != sizeof ms)
                ::_exit(4);
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        double ms[2] = {0, 0};
        const auto n = ::read(pipeFd[0], ms, sizeof ms);
        ::close(pipeFd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n != sizeof ms || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the first-time login failed (child status " + std::to_string(status) + ")");
        state.SetIterationTime(ms[0] / 1000);
        // The processor time of both sides: on a shared machine the wall time is mostly waiting.
        state.counters["client_cpu_ms"] = ms[1];
        state.counters["gateway_cpu_ms"] = processCpuMs(s.gateway.pid) - gatewayBefore;
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_FirstTimeLogin)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
