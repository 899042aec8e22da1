/*
 * Builds the maintenance Environment from a running Session. Its closures either copy values now
 * (program folder, key, login name, password, role) or hold references to session, client and
 * link. Those three objects must therefore outlive the Environment. syncParametersOf reads the
 * gateway link under the session's lock and turns the filter strings into flags.
 */
#include "session/maintenancesession.h"

#include "localdb/localdatabase.h"
#include "sync/transferdownloads.h"
#include "session/login.h"

namespace vanta::maintenance {

Environment sessionEnvironment(Session& session, server::GatewayClient& client, const server::SessionLink& link,
                               std::function<void(db::Connection&, Lookups)> more)
{
    Environment env;
    env.programFolder = session.programFolder;
    env.key = session.settings.localDbPassword;
    env.openLocal = [folder = env.programFolder, key = env.key] { return db::openLocalDatabase(folder, key); };
    env.downloads = [&client, &link, folder = env.programFolder](db::Connection& conn) -> std::unique_ptr<Downloads> {
        return std::make_unique<TransferDownloads>(client, link, conn, folder);
    };
    // Copied when the environment is built, so a later change of the session's password or role is
    // not seen here. The filters below, by contrast, are read at each call.
    env.storeLogin = [loginName = session.loginName, password = session.password(),
                      role = session.roleString](db::Connection& conn) {
        login::storeOnlineLogin(conn, loginName, password, role);
    };
    env.filters = [&session] {
        return Filters{session.businessFilter, session.stockFilter, session.supplierFilter,
                       session.supplierHidingFilter};
    };
    env.refreshLookups = [&session, more = std::move(more)](db::Connection& conn, Lookups which) {
        if (which == Lookups::All && login::hidesSuppliers(conn, session.roleString))
            session.supplierHidingFilter = login::SupplierHidingFilter;
        if (more)
            more(conn, which);
    };
    return env;
}

SyncParameters syncParametersOf(const Session& session)
{
    const Session::GatewayLink l = session.gatewayLink();
    // Each flag is true when its filter is non-empty; the stock filter is not passed on.
    return {l.gatewayAddress,          l.sessionParameters,           session.branchStoreId,
            !session.businessFilter.empty(), !session.supplierFilter.empty(), !session.supplierHidingFilter.empty()};
}

} // namespace vanta::maintenance
