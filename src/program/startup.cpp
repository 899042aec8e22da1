/*
 * Reads Set.ini into the session and refuses values the program cannot work with, takes the
 * program folder's lock, and loads the start-up lists from Ledo.db. loadConfiguration runs
 * checkSettings before the session uses any setting. lockProgramFolder removes leftovers only
 * after the lock is held. Every failure is a vanta::Error whose text is the message shown before
 * the program ends.
 */
#include "program/startup.h"

#include "base/error.h"
#include "localdb/localdatabase.h"
#include "server/gatewayclient.h"

#include <utility>

#include <climits>
#include <unistd.h>

namespace vanta::startup {

std::string executableFolder()
{
    char buf[PATH_MAX];
    // The link target is read without a terminating NUL, so the string is built from the returned
    // length; a failed read falls back to the working directory.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    // The trailing separator is kept: "/opt/v/bin/client" gives "/opt/v/bin/".
    return path.substr(0, path.find_last_of('/') + 1);
}

void loadConfiguration(Session& session, const std::string& programFolder)
{
    session.programFolder = programFolder;
    // Nothing below may run before the settings are loaded and checked, since each step reads
    // them.
    session.settings = Settings::load(session.file("Set.ini")); // throws MissingSetIni
    if (std::string problem = checkSettings(session.settings); !problem.empty())
        throw Error(problem);
    session.setLoginPageAddress(session.settings.loginPageAddress);
    const std::string& ca = session.settings.gatewayCaFile;
    // A relative CA path is resolved through session.file like Set.ini; an empty one stays empty
    // and means the system's certificate store.
    server::setGatewayCaFile(ca.empty() || ca[0] == '/' ? ca : session.file(ca));
    // checkSettings refuses only intervals that are too large, so 0 or a negative value is raised
    // to 1 here.
    if (session.settings.syncIntervalMinutes < 1)
        session.settings.syncIntervalMinutes = 1;
    session.defaultCustomer = session.settings.defaultCustomer;
}

std::string checkSettings(const Settings& s)
{
    const std::string where = "配置文件 Set.ini 中“";
    const std::string stop = "系统无法运行！";
    // The server timer's interval is minutes × 60000 ms in a signed 32-bit count.
    constexpr int maxInterval = INT_MAX / 60000;
    if (s.syncIntervalMinutes > maxInterval)
        return where + "数据同步间隔分”的值 " + std::to_string(s.syncIntervalMinutes) + " 太大（最多 " +
               std::to_string(maxInterval) + " 分钟）。" + stop;
    const std::pair<const char*, int> ids[] = {{"收款账号", s.collectionAccount}, {"导购员", s.salesAssistant},
                                               {"出库人", s.stockIssuer},        {"商品仓库", s.goodsWarehouse},
                                               {"POS收款账号", s.posCollectionAccount}};
    for (const auto& [key, value] : ids)
        if (value < 0)
            return where + key + "”的值 " + std::to_string(value) + " 不是有效的编号（应为 0 或正数）。" + stop;
    if (s.localDbPassword.empty())
        return where + "本地数据库密码”是空的，无法打开本地数据库。请删除这一行或填写正确的密码。" + stop;
    const std::string& c = s.defaultCustomer;
    // An optional leading '-' followed by digits only, not "-" alone, at most 18 characters: "-1"
    // and "42" pass, "", "12a" and "-" fail.
    const bool customerId = !c.empty() && c.find_first_not_of("0123456789", c[0] == '-' ? 1 : 0) == std::string::npos &&
                            c != "-" && c.size() <= 18;
    if (!customerId)
        return where + "默认客户”的值“" + c + "”不是客户编号（-1 表示没有默认客户）。" + stop;
    // The drawer command is written over the port: never over one of the program's own files.
    const std::string port = s.drawerPort.substr(s.drawerPort.find_last_of("/\\") + 1);
    for (const char* own : {"Ledo.db", "Set.ini", db::kLockFileName, "SQL.txt", "业务单.frf", "财务单.frf", "POS销售.frf"})
        if (!s.drawerPort.empty() && port == own)
            return where + "钱箱端口”的值“" + s.drawerPort + "”是程序自己的文件，打开钱箱会覆盖它。" + stop;
    return {};
}

db::ProgramFolderLock lockProgramFolder(const std::string& programFolder, const std::string& program)
{
    db::ProgramFolderLock lock(programFolder, program);
    // The leftovers are removed only once the lock is held, so a folder held by another program is
    // left untouched, because the constructor has already thrown.
    db::removeLeftoverFiles(programFolder);
    return lock;
}

void loadLists(const Session& session, StartupLists lists)
{
    // Only vanta::Error is rewrapped with DatabaseFailed; any other exception passes through
    // unchanged.
    try {
        db::Connection conn = db::openLocalDatabase(session.programFolder, session.settings.localDbPassword);
        lists.staff.open(conn, StaffListSql);
        lists.accounts.open(conn, AccountListSql);
        lists.warehouses.open(conn, WarehouseListSql);
    } catch (const Error& e) {
        // The system's message, then what is wrong in a few words.
        throw Error(std::string(DatabaseFailed) + "\n" + e.what());
    }
}

} // namespace vanta::startup
