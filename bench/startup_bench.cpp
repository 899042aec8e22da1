// The client's start at a big shop, the real path headless (offscreen platform): Set.ini read, the
// startup lists, the login dialog with Enter (local path: password check, gateway login), the main
// window and the session's windows, then the POS window ready to scan. Every start runs in a fresh
// child process, so its peak resident memory (VmHWM) is its own.
//
// The data: a vanta-gateway demo shop at scale 100 (100 000 goods, 300 000 stock rows) and a program
// folder after `ledo init` (the first download), both kept in BUILD/bench-data/startup/ between runs
// (VANTA_BENCH_SCALE picks another scale, VANTA_BENCH_DATA another folder). The gateway is started
// for the run on a loopback port.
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
#include "support/childprocess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A memory figure of this process from /proc/self/status, in MB: VmHWM (peak resident) or VmRSS.
double statusMb(const char* key = "VmHWM:")
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}
double peakRssMb() { return statusMb("VmHWM:"); }

// Runs a program to its end with stdout and stderr into log; its exit status.
int run(const std::vector<std::string>& args, const fs::path& log)
{
    return vanta::test::runProgram(args, log.string());
}

const pid_t benchPid = ::getpid();

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    if (::getpid() != benchPid)
        ::_exit(1); // a start's child: the bench's gateway is not its to stop
    std::exit(1);
}

// The demo shop's gateway, serving for the whole run; stopped at exit.
struct Gateway {
    pid_t pid = -1;
    std::string loginPage;
    ~Gateway()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void start(const fs::path& serverDb, const fs::path& log)
    {
        fs::remove(log);
        pid = ::fork();
        if (pid == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const std::string db = serverDb.string();
            ::execl(VANTA_GATEWAY_EXE, VANTA_GATEWAY_EXE, "serve", "--db", db.c_str(), "--port", "0", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 2000; ++i) {
            const std::string text = readFile(log);
            const auto at = text.find("http://");
            const auto end = at == std::string::npos ? at : text.find_first_of(" \r\n", at);
            if (end != std::string::npos) {
                loginPage = text.substr(at, end - at) + "Login.aspx?db=A01&lang=cn";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fail("vanta-gateway did not start: " + readFile(log));
    }
};

struct Shop {
    fs::path dir;
    fs::path program;
    std::string barcodes[2]; // goods with stock in the demo user's store
    double seedServerS = 0;   // vanta-gateway init --demo, when this run made it
    double ledoInitS = 0;     // ledo init (the first download), when this run made it
    Gateway gateway;
};

std::string setIni(const std::string& folder, const std::string& key, const std::string& value)
{
    const fs::path tool = fs::path(VANTA_BINARY_DIR) / "src" / "ledo-setini";
    if (run({tool.string(), folder + "/Set.ini", key, value}, "/dev/null") != 0)
        fail("ledo-setini failed");
    return value;
}

Shop& shop()
{
    // Destroyed at the bench's exit, which stops the gateway (the starts' children end with _exit).
    static std::unique_ptr<Shop> s = [] {
        auto shop = std::make_unique<Shop>();
        const char* scaleText = std::getenv("VANTA_BENCH_SCALE");
        const std::string scale = scaleText ? scaleText : "100";
        const char* dataDir = std::getenv("VANTA_BENCH_DATA");
        shop->dir = dataDir ? fs::path(dataDir) : fs::path(VANTA_BINARY_DIR) / "bench-data" / ("startup-" + scale);
        shop->program = shop->dir / "program";
        fs::create_directories(shop->dir);
        const fs::path serverDb = shop->dir / "server.db";
        const fs::path log = shop->dir / "seed.log";
        if (!fs::exists(serverDb)) {
            const auto t = Clock::now();
            if (run({VANTA_GATEWAY_EXE, "init", "--db", serverDb.string(), "--demo", "--scale", scale, "--force"}, log) != 0)
                fail("vanta-gateway init failed, see " + log.string());
            shop->seedServerS = msSince(t) / 1000;
            fs::remove_all(shop->program);
        }
        shop->gateway.start(serverDb, shop->dir / "serve.log");
        if (!fs::exists(shop->program / "Ledo.db")) {
            const std::string make = std::string(VANTA_SOURCE_DIR) + "/scripts/make-program-folder.sh";
            if (run({"/bin/bash", make, VANTA_BINARY_DIR, shop->program.string(), shop->gateway.loginPage}, log) != 0)
                fail("make-program-folder.sh failed, see " + log.string());
            std::ofstream(shop->dir / "password") << "demo123\n";
            const fs::path ledo = fs::path(VANTA_BINARY_DIR) / "src" / "ledo";
            const auto t = Clock::now();
            if (run({ledo.string(), "--dir", shop->program.string(), "--user", "demo", "--password-file",
                     (shop->dir / "password").string(), "init"},
                    log) != 0)
                fail("ledo init failed, see " + log.string());
            shop->ledoInitS = msSince(t) / 1000;
        }
        setIni(shop->program.string(), "Vanta登陆页面地址", shop->gateway.loginPage);
        // Two goods with stock in the demo user's store, far apart in the list. Read by the sqlcipher
        // shell: this process opens no Ledo.db itself, so the starts it forks begin as cold as the
        // program does.
        const fs::path codesFile = shop->dir / "barcodes.txt";
        const std::string sql = "PRAGMA key='" VANTA_LOCAL_DB_PASSWORD "'; Select A.条形码 From 商品信息 A "
                                "Join 商品库存 C On C.商品ID=A.ID Join 职员信息 Z On Z.分店ID=C.分店ID "
                                "Where Z.登陆名='demo' And C.库存数量>0 And ifnull(A.条形码,'')<>'' "
                                "And A.序列号管理=0 Order By A.ID;";
        fs::remove(codesFile);
        if (run({"/usr/bin/sqlcipher", (shop->program / "Ledo.db").string(), sql}, codesFile) != 0)
            fail("reading barcodes failed: " + readFile(codesFile));
        std::vector<std::string> codes;
        std::istringstream lines(readFile(codesFile));
        for (std::string line; std::getline(lines, line);)
            if (line.size() >= 8 && line.find_first_not_of("0123456789") == std::string::npos)
                codes.push_back(line);
        if (codes.size() < 2)
            fail("no goods with stock for the demo user");
        shop->barcodes[0] = codes[codes.size() * 3 / 4];
        shop->barcodes[1] = codes[codes.size() / 3];
        return shop;
    }();
    return *s;
}

// A message during the start is a failure of the run: it is written out and the start stops.
class BenchMessages : public MessageService {
public:
    void warning(const QString& text) override { stop("warning", text); }
    bool question(const QString& text) override
    {
        stop("question", text);
        return false;
    }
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
    double listsDone = 0;   // Enter until the goods list is complete (the first scan answered)
    double rssEnd = 0;      // peak resident memory after the scans
    double rssLogin = 0;    // peak resident memory when the login dialog shows (Qt, lists)
    double rssNow = 0;      // resident memory after the scans
};
constexpr int kFigures = sizeof(Figures) / sizeof(double);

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

// One start, in the child process.
Figures startOnce(const std::string& folder, const std::string codes[2])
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
    f.rssEnd = peakRssMb();
    f.rssNow = statusMb("VmRSS:");
    tdm->busy = nullptr;
    return f;
}

// Runs one start in a child process and reads its figures.
Figures startInChild()
{
    Shop& s = shop();
    const std::string folder = s.program.string() + "/";
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        fail("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Figures f;
        try {
            f = startOnce(folder, s.barcodes);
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

void BM_LoginToPosReady(benchmark::State& state)
{
    Shop& s = shop();
    double sum[kFigures] = {};
    int runs = 0;
    for (auto _ : state) {
        Figures f = startInChild();
        state.SetIterationTime(f.ready / 1000);
        const double* v = reinterpret_cast<const double*>(&f);
        for (int i = 0; i < kFigures; ++i)
            sum[i] += v[i];
        ++runs;
    }
    Figures avg;
    double* a = reinterpret_cast<double*>(&avg);
    for (int i = 0; i < kFigures; ++i)
        a[i] = sum[i] / std::max(runs, 1);
    state.counters["qt_ms"] = avg.qt;
    state.counters["settings_ms"] = avg.settings;
    state.counters["lists_ms"] = avg.lists;
    state.counters["password_ms"] = avg.password;
    state.counters["login_ms"] = avg.login;
    state.counters["main_ms"] = avg.mainWindow;
    state.counters["session_ms"] = avg.session;
    state.counters["pos_ms"] = avg.pos;
    state.counters["ready_ms"] = avg.ready;
    state.counters["rss_ready_MB"] = avg.rssReady;
    state.counters["scan1_ms"] = avg.firstScan;
    state.counters["scan_ms"] = avg.scan;
    state.counters["complete_ms"] = avg.listsDone;
    state.counters["rss_peak_MB"] = avg.rssEnd;
    state.counters["rss_login_MB"] = avg.rssLogin;
    state.counters["rss_now_MB"] = avg.rssNow;
    if (s.seedServerS > 0)
        state.counters["seed_server_s"] = s.seedServerS;
    if (s.ledoInitS > 0)
        state.counters["ledo_init_s"] = s.ledoInitS;
}
BENCHMARK(BM_LoginToPosReady)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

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
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            double ms = 0;
            try {
                ms = firstLoginOnce(folder.string() + "/", home.string());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "startup_bench: %s\n", e.what());
                ::_exit(2);
            }
            if (::write(pipeFd[1], &ms, sizeof ms) != sizeof ms)
                ::_exit(4);
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        double ms = 0;
        const auto n = ::read(pipeFd[0], &ms, sizeof ms);
        ::close(pipeFd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n != sizeof ms || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the first-time login failed (child status " + std::to_string(status) + ")");
        state.SetIterationTime(ms / 1000);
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
