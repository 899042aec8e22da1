/*
 * Reads Set.ini into the session and loads the three startup lists from Ledo.db; executableFolder
 * finds the program's folder through /proc/self/exe.
 */
#include "app/startup.h"

#include "base/error.h"
#include "localdb/localdatabase.h"

#include <climits>
#include <unistd.h>

namespace vanta::startup {

std::string executableFolder()
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the length n builds the string, and a failed call
    // gives "./". The result keeps the last slash: /opt/v/VantaLedo gives /opt/v/.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

void loadConfiguration(Session& session, const std::string& programFolder)
{
    session.programFolder = programFolder;
    session.settings = Settings::load(session.file("Set.ini")); // throws MissingSetIni
    session.setLoginPageAddress(session.settings.loginPageAddress);
    // An interval of zero or less becomes 1 minute.
    if (session.settings.syncIntervalMinutes < 1)
        session.settings.syncIntervalMinutes = 1;
    session.defaultCustomer = session.settings.defaultCustomer;
}

void loadLists(const Session& session, StartupLists lists)
{
    try {
        db::Connection conn = db::openLocalDatabase(session.programFolder, session.settings.localDbPassword);
        lists.staff.open(conn, StaffListSql);
        lists.accounts.open(conn, AccountListSql);
        lists.warehouses.open(conn, WarehouseListSql);
    } catch (const Error&) {
        // Any vanta::Error from opening or reading becomes the single DatabaseFailed message.
        throw Error(DatabaseFailed);
    }
}

} // namespace vanta::startup
