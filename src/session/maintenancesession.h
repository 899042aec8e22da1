#pragma once
// The maintenance commands of a running session: the environment built from the session state,
// the gateway client and Ledo.db of the program folder. The menu commands and `ledo` share it.
#include "sync/maintenance.h"
#include "sync/syncprogram.h"
#include "server/gatewayclient.h"
#include "server/sessionlink.h"
#include "session/session.h"

namespace vanta::maintenance {

// Downloads go through client with link's gateway target; the filters are read from the session
// at each download; the lookup refresh sets the supplier hiding filter when the user's permissions
// hide suppliers (it never clears it), then calls more (may be empty) for the caller's datasets.
Environment sessionEnvironment(Session& session, server::GatewayClient& client, const server::SessionLink& link,
                               std::function<void(db::Connection&, Lookups)> more = {});

// The Sync program's values of the session.
SyncParameters syncParametersOf(const Session& session);

} // namespace vanta::maintenance
