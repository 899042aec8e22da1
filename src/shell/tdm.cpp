/*
 * Builds the session's shared services and answers its data questions. The constructor points the
 * session link at the session this object owns. The startup lists and permissions are opened into
 * session datasets. The gateway client is created on first use and given a session-renewal hook.
 */
#include "shell/tdm.h"

#include "program/startup.h"
#include "localdb/localdatabase.h"
#include "server/serverconnection.h"
#include "session/sessiongatewaylink.h"
#include "session/login.h"

namespace vanta {

TDM::TDM(std::string programFolder, std::unique_ptr<MessageService> sm)
    : programFolder_(std::move(programFolder)), sm_(std::move(sm)),
      desktop_(std::make_unique<SystemDesktopServices>())
{
    session.programFolder = programFolder_;
    // link_ holds a reference to the member session, which is why copying is deleted.
    link_ = std::make_unique<server::SessionGatewayLink>(session);
}

TDM::~TDM() = default;

db::Connection TDM::openLocal() const
{
    return db::openLocalDatabase(programFolder_, session.settings.localDbPassword);
}

void TDM::openStartupLists()
{
    startup::loadLists(session, {Q_ZY, Q_ZH, Q_CK});
}

void TDM::refreshStartupLists()
{
    // One connection serves all three requeries and is closed when conn leaves scope.
    auto conn = openLocal();
    Q_ZY.requeryKeepRow(conn);
    Q_ZH.requeryKeepRow(conn);
    Q_CK.requeryKeepRow(conn);
}

void TDM::openPermissions(db::Connection& conn)
{
    Q_QX.open(conn, login::permissionStatement(), {session.roleString});
}

bool TDM::permitted(const std::string& name) const
{
    // Before openPermissions has run, every name is refused.
    if (!Q_QX.active())
        return false;
    // Only a positive findRow result counts as a grant.
    return Q_QX.findRow({{"名称", db::Value(name)}}) > 0;
}

server::GatewayClient& TDM::IHTTP()
{
    if (!http_) {
        http_ = std::make_unique<server::GatewayClient>(gatewayOptions_);
        // A gateway that lost the session (restarted) gets a new login with the session's own
        // values, and the request is repeated once, without the user doing anything.
        http_->setSessionRenewal([this](const server::GatewayTarget& stale) {
            // The lambda reads http_, link_ and the session values when it runs, so a renewal logs
            // in with the current account set, login name and password.
            return server::renewSession(*http_, *link_, {session.accountSetName, session.loginName, session.password()},
                                        stale);
        });
    }
    return *http_;
}

} // namespace vanta
