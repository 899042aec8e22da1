// ledo: the maintenance commands of the desktop client from a terminal. It logs in the way the
// login dialog does (first-time download on a fresh Ledo.db, otherwise the local check and the
// gateway login), then runs the same code as the menu commands and prints the same report lines.
#include "program/installation.h"
#include "program/startup.h"
#include "base/applog.h"
#include "base/error.h"
#include "base/version.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/numbering.h"
#include "documents/saving/savesources.h"
#include "documents/shift/shiftstore.h"
#include "localdb/localdatabase.h"
#include "sync/maintenance.h"
#include "session/maintenancesession.h"
#include "sync/transferdownloads.h"
#include "server/gatewayreply.h"
#include "session/sessiongatewaylink.h"
#include "session/firsttimelogin.h"
#include "session/login.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

using namespace vanta;

namespace {

// Printed to stdout on --help and to stderr on a usage error; the commands it lists are the ones
// knownCommand accepts and runCommand dispatches, so a new command has to be added in all three
// places.
constexpr const char* kUsage =
    "Usage: ledo [--dir FOLDER] --user NAME [--password-file FILE] [--discard-unsent] COMMAND\n"
    "       ledo --version | --help\n"
    "\n"
    "Runs a maintenance command of the desktop client on the program folder FOLDER (default: the\n"
    "folder of this program, holding Set.ini and Ledo.db; for the vantaledo package the user's\n"
    "folder $XDG_DATA_HOME/VantaLedo, as the client uses), after logging in as NAME the way the\n"
    "login dialog does: on a Ledo.db without active staff the first-time login with its full\n"
    "download, otherwise the local password check followed by the gateway login.\n"
    "\n"
    "Commands:\n"
    "  init            初始化本地数据: download all server tables again and compact Ledo.db\n"
    "  download        下载增量数据: prune old documents, download the new rows\n"
    "  sync-stock      同步商品库存: replace the stock tables with the server's\n"
    "  sync-customers  同步客户信息: replace the customers with the server's\n"
    "  upload          上传本地单据: send the drafts saved offline to the server\n"
    "  compact         compact Ledo.db through a verified copy (works offline)\n"
    "  clear-drafts    清空本地单据: empty the draft tables (works offline); refused while a\n"
    "                  draft is not yet on the server, unless --discard-unsent is given\n"
    "  shifts          交班记录: print the shifts closed on this till in the last 90 days as\n"
    "                  CSV (works offline)\n"
    "\n"
    "Options:\n"
    "  --dir FOLDER           the program folder\n"
    "  --user NAME            login name, staff code or name\n"
    "  --password-file FILE   read the password from the first line of FILE; without it the\n"
    "                         password is read from the terminal without echo\n"
    "  --discard-unsent       clear-drafts: clear even the drafts not yet uploaded (they are lost)\n"
    "  --version              print the version\n"
    "  --help                 show this text\n"
    "\n"
    "Prints the command's report lines; exits 0 on success, 1 with the error text on failure\n"
    "(also when the client or another ledo is working on the folder), 2 on a usage error.\n"
    "Appends what it did to VantaLedo.log in the program folder.\n";

// Thrown by runCommand when a command that needs the server runs after the login fell back to
// offline work.
constexpr const char* kOfflineCommand = "当前是脱机状态，无法执行此命令。";

// Filled by parse; command is the single positional argument, and an empty dir means the folder
// comes from startup::programFolder.
struct Options {
    std::string dir;
    std::string user;
    std::string passwordFile;
    std::string command;
    bool discardUnsent = false;
};

// Returns none on an option missing its value, an unknown dash option, a second positional
// argument, or a missing --user or command; --help and --version return at once with what was
// gathered, so "ledo --help" needs no --user. Example: "ledo --user A download extra" fails at
// "extra".
std::optional<Options> parse(int argc, char** argv, bool& help, bool& version)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument by advancing i, so the loop skips it; false when the option is
        // the last argument, as in "ledo --user".
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            help = true;
            return o;
        }
        if (a == "--version") {
            version = true;
            return o;
        }
        if (a == "--dir") {
            if (!value(o.dir))
                return std::nullopt;
        } else if (a == "--user") {
            if (!value(o.user))
                return std::nullopt;
        } else if (a == "--password-file") {
            if (!value(o.passwordFile))
                return std::nullopt;
        } else if (a == "--discard-unsent") {
            o.discardUnsent = true;
        } else if (!a.empty() && a[0] == '-') {
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            return std::nullopt;
        }
    }
    // The command name itself is checked later, by knownCommand in main.
    if (o.user.empty() || o.command.empty())
        return std::nullopt;
    return o;
}

// Removes every trailing CR and LF, so a password file saved with CR LF gives the bare password;
// spaces are kept as part of it.
std::string stripLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Only the first line of the file or of standard input is read; everything after it is ignored.
std::string readPassword(const std::string& file)
{
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw Error("无法读取密码文件：" + file);
        std::string line;
        std::getline(in, line);
        return stripLineEnd(line);
    }
    // From the terminal without echo; a pipe gives its first line.
    std::string line;
    // The prompt goes to stderr so stdout carries only the report lines.
    if (::isatty(STDIN_FILENO)) {
        std::fputs("密码: ", stderr);
        termios old{};
        ::tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        // Only ECHO is cleared; canonical line input stays on, so the read still ends at Enter.
        // TCSAFLUSH also discards input typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::getline(std::cin, line);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // Enter was not echoed, so the line break is written here to keep the next output off the
        // prompt line.
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    return stripLineEnd(line);
}

// A progress bar on a terminal; nothing when stdout is not one.
class ProgressBar {
public:
    // Whether stdout is a terminal is decided once, here.
    ProgressBar() : tty_(::isatty(STDOUT_FILENO) != 0) {}
    // Locals of main's try block are destroyed before its handler runs, so a bar still drawn is
    // erased before the error text is printed.
    ~ProgressBar() { finish(); }
    void show(const std::string& label, int done, int total)
    {
        if (!tty_ || total <= 0)
            return;
        constexpr int width = 30;
        // Integer share of 30 cells: done 9 of total 18 gives 9*30/18 = 15 '#' and 15 spaces.
        // Callers keep done within total (setGauge clamps to 18).
        const int filled = done * width / total;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), ' ');
        // "\r" returns to the line start and "\033[K" erases to its end, so each call redraws the
        // bar in place.
        std::printf("\r\033[K[%s] %d/%d %s", bar.c_str(), done, total, label.c_str());
        std::fflush(stdout);
        active_ = true;
    }
    // Safe to call repeatedly: it erases only when show drew something since the last call.
    void finish()
    {
        if (active_) {
            std::printf("\r\033[K");
            std::fflush(stdout);
            active_ = false;
        }
    }

private:
    bool tty_;
    bool active_ = false;
};

// The first-time download over the table transfer, with the progress bar as its gauge.
class CliFirstTimeLink : public login::FirstTimeLink {
public:
    CliFirstTimeLink(Session& s, server::GatewayClient& client, server::SessionLink& link, db::Connection& conn,
                     ProgressBar& bar)
        : client_(client), link_(link), conn_(conn), downloads_(client, link, conn, s.programFolder), bar_(bar)
    {
    }
    void clearServerCopies() override { downloads_.clearServerCopies(); }
    // The raw answer text goes back to the caller; nothing is imported by this call.
    std::string tableQuery(const std::string& select) override
    {
        return client_.tableQuery(link_.gatewayTarget(), select);
    }
    void downloadBatch(const std::string& table, const std::string& columns, const std::string& condition) override
    {
        // Remembered so that gauge updates name the table most recently started.
        text_ = table;
        // The report line returned by the download is dropped; only the bar shows progress.
        downloads_.batch(table, columns, condition);
    }
    void downloadStatement(const std::string& table, const std::string& select) override
    {
        text_ = table;
        downloads_.statement(table, select);
    }
    // Any std::exception from the keep-alive is swallowed.
    void keepAlive() override
    {
        try {
            client_.keepAlive(link_.gatewayTarget());
        } catch (const std::exception&) {
            // The reply does not matter; a gateway that is gone fails the next download.
        }
    }
    // Shown as a step out of 18; a value above 18 shows a full bar.
    void setGauge(int value) override { bar_.show("正在初始化... " + text_, std::min(value, 18), 18); }
    // The terminal shows only the bar, so the dialog text and event pumping have nothing to do.
    void setText(const std::string&) override {}
    void processEvents() override {}
    // The connection opened in firstTimeLogin; it lives only as long as that inner scope.
    db::Connection& local() override { return conn_; }

private:
    server::GatewayClient& client_;
    server::SessionLink& link_;
    db::Connection& conn_;
    maintenance::TransferDownloads downloads_;
    ProgressBar& bar_;
    std::string text_;
};

// Decides between the two logins: a count of zero staff rows with 停用=0 means a fresh Ledo.db. The
// connection opened here is closed on return.
bool hasActiveStaff(const Session& s)
{
    auto conn = db::openLocalDatabase(s.programFolder, s.settings.localDbPassword);
    return std::get<std::int64_t>(conn.scalar("Select Count(*) From 职员信息 Where 停用=0")) > 0;
}

// The refusal check runs before any network traffic; the gateway login comes next, and the session
// is filled from its reply before the download starts.
void firstTimeLogin(Session& s, server::GatewayClient& client, server::SessionLink& link, const std::string& user,
                    const std::string& password, ProgressBar& bar)
{
    if (auto refusal = login::firstTimeRefusal(s.loginPageAddress, user))
        throw Error(refusal->message);
    applog::write("login: first-time login of " + user + " at " + s.gatewayAddress());
    const std::string reply = client.login(s.gatewayAddress(), {s.accountSetName, user, password});
    if (server::reply::isLoginRefusal(reply))
        throw Error(server::reply::shownText(reply));
    s.setSessionParameters(reply);
    s.loginName = user;
    s.setPassword(password);
    login::FirstTimeResult result;
    {
        const applog::Timer timer;
        auto conn = db::openLocalDatabase(s.programFolder, s.settings.localDbPassword);
        CliFirstTimeLink ftl(s, client, link, conn, bar);
        result = login::runFirstTimeDownload(ftl, user, password);
        // Logged only when the download returns; an exception skips it and fails the run in main.
        applog::write("login: first-time download done in " + timer.elapsed() + ", online");
    }
    bar.finish();
    s.roleString = result.role.role;
    s.branchStoreId = result.role.storeId;
    s.branchStoreName = result.role.storeName;
    s.businessFilter = result.filters.business;
    s.stockFilter = result.filters.stock;
    s.supplierFilter = result.filters.supplier;
    // Left as loaded from the configuration unless the download asks to hide suppliers.
    if (result.hideSuppliers)
        s.supplierHidingFilter = login::SupplierHidingFilter;
    s.userId = result.userId;
    s.userName = result.userName;
    s.loginSucceeded = true;
}

// Only a refused local check throws; a gateway refusal or a GatewayError switches the session to
// offline work and the login still succeeds, leaving runCommand to refuse the commands that need
// the server.
void localLogin(Session& s, server::GatewayClient& client, const std::string& user, const std::string& password)
{
    std::optional<login::StaffRow> row;
    login::SharingSwitches switches;
    {
        auto conn = db::openLocalDatabase(s.programFolder, s.settings.localDbPassword);
        row = login::findStaff(conn, user);
        switches = login::readSharingSwitches(conn);
    }
    if (auto refusal = login::localRefusal(row, password))
        throw Error(refusal->message);
    applog::write("login: " + row->loginName + " passed the local check");
    s.userId = row->id;
    s.loginName = row->loginName;
    s.setPassword(password);
    s.userName = row->name;
    s.branchStoreId = row->storeId;
    s.roleString = row->role;
    s.branchStoreName = row->storeName;
    const auto filters = login::branchFilters(switches, row->storeId, row->headOffice, false);
    s.businessFilter = filters.business;
    s.stockFilter = filters.stock;
    s.supplierFilter = filters.supplier;
    try {
        const std::string reply = client.login(s.gatewayAddress(), {s.accountSetName, s.loginName, password});
        if (server::reply::isLoginRefusal(reply)) {
            applog::write("login: the server refused, offline work: " + reply);
            std::cerr << server::reply::shownText(reply) << "\n";
            s.goOffline();
        } else {
            s.setSessionParameters(reply);
            applog::write("login: online");
            // The stored password is rewritten only after the gateway accepted the login, and only
            // when the stored value is not a hash according to isPasswordHash.
            if (!login::isPasswordHash(row->password)) {
                auto conn = db::openLocalDatabase(s.programFolder, s.settings.localDbPassword);
                login::replaceLegacyPassword(conn, row->id, password);
            }
        }
    } catch (const server::GatewayError& e) {
        applog::write(std::string("login: no connection, offline work: ") + e.what());
        s.goOffline();
        std::cerr << login::offlineAfterFailedLogin(e, s.gatewayAddress()) << "\n";
    }
    s.loginSucceeded = true;
}

// CR LF pairs and lone CRs both become LF: "a\r\nb\rc" gives "a\nb\nc".
std::string normaliseBreaks(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string runCommand(const Options& o, Session& s, server::GatewayClient& client, server::SessionLink& link,
                       ProgressBar& bar)
{
    const std::string& command = o.command;
    // compact, clear-drafts and shifts work on the local database alone and so are allowed
    // offline.
    const bool needsServer = command != "compact" && command != "clear-drafts" && command != "shifts";
    if (needsServer && !s.online())
        throw Error(kOfflineCommand);
    maintenance::Environment env = maintenance::sessionEnvironment(s, client, link);
    // The maintenance code counts steps from 1; the bar shows step - 1 done, so step 1 of 5 is
    // drawn as 0/5 while it runs.
    env.progress = [&bar](const std::string& table, int step, int steps) { bar.show(table, step - 1, steps); };
    if (command == "init")
        return maintenance::initialiseLocalData(env);
    if (command == "download")
        return maintenance::downloadIncrementalData(env);
    if (command == "sync-stock")
        return maintenance::synchroniseStock(env);
    if (command == "sync-customers")
        return maintenance::synchroniseCustomers(env);
    if (command == "clear-drafts") {
        auto conn = env.openLocal();
        // Sales not yet on the server are thrown away only when asked for by name.
        if (const int unsent = maintenance::unsentDrafts(conn); unsent > 0 && !o.discardUnsent)
            throw Error("本地还有 " + std::to_string(unsent) +
                        " 张单据没有上传到服务器，清空后这些单据将丢失。请先上传（ledo upload），或加上 --discard-unsent 丢弃它们。");
        maintenance::clearLocalDrafts(conn, documents::rememberLocalNumber);
        return maintenance::kClearDone;
    }
    if (command == "shifts") {
        auto conn = env.openLocal();
        // Seconds back from now: 86400 per day times kShiftListDays; the result is formatted as a
        // local YYYY-MM-DD date, which fits in the 16-byte buffer with its terminator.
        const std::time_t since = std::time(nullptr) - std::time_t{86400} * shift::kShiftListDays;
        std::tm local{};
        localtime_r(&since, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        std::string csv = shift::shiftsCsv(shift::listShifts(conn, date));
        csv.pop_back(); // the caller ends the text with its own line break
        return csv;
    }
    if (command == "compact") {
        db::compactLocalDatabase(s.programFolder, s.settings.localDbPassword);
        return "本地数据库已压缩。";
    }
    // upload
    documents::DocumentUpload upload(env.openLocal, documents::gatewayLink(client, link));
    // The upload report is also kept on the session; the line breaks are normalised only in the
    // printed copy.
    s.uploadReport = upload.run([&bar](int done, int total) { bar.show("上传本地单据", done, total); }).report;
    return normaliseBreaks(s.uploadReport);
}

bool knownCommand(const std::string& c)
{
    for (const char* k : {"init", "download", "sync-stock", "sync-customers", "upload", "compact", "clear-drafts", "shifts"})
        if (c == k)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    const auto options = parse(argc, argv, help, version);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("ledo %s\n", vanta::version());
        return 0;
    }
    // Help and version are handled first, so they work even when the rest of the command line is
    // incomplete.
    if (!options || !knownCommand(options->command)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::string folder = options->dir.empty() ? startup::programFolder() : options->dir;
        // Paths are built by appending file names to the folder (the log file, Set.ini, SQL.txt),
        // so it must end with '/'.
        if (folder.back() != '/')
            folder += '/';
        Session session;
        startup::loadConfiguration(session, folder);
        // One writer per program folder: a running client or another ledo refuses this one.
        const db::ProgramFolderLock lock = startup::lockProgramFolder(folder, "ledo " + options->command);
        applog::setFile(folder + applog::kFileName, "ledo");
        applog::write(std::string("start: ledo ") + vanta::version() + " " + options->command + ", program folder " +
                      folder);
        const std::string password = readPassword(options->passwordFile);
        server::GatewayClient client;
        server::SessionGatewayLink link(session);
        ProgressBar bar;
        // Which login runs depends only on the local database, not on the options.
        if (hasActiveStaff(session))
            localLogin(session, client, options->user, password);
        else
            firstTimeLogin(session, client, link, options->user, password, bar);
        const std::string text = runCommand(*options, session, client, link, bar);
        // Erases the bar before the report is printed, so the text starts at the beginning of a
        // clean line.
        bar.finish();
        std::cout << text << std::endl;
        applog::write("end: " + options->command + " done");
        return 0;
    } catch (const std::exception& e) {
        // stdout is flushed first so that, on a shared terminal, the error line comes after
        // anything already printed.
        std::cout.flush();
        std::cerr << "ledo: " << e.what() << std::endl;
        applog::write(std::string("end: failed: ") + e.what());
        return 1;
    }
}
