#pragma once
// The server timer's outside helper: the external program Sync of the program folder, started
// hidden with the session's gateway link, branch store and filters, and not waited for.
#include <string>

namespace vanta::maintenance {

struct SyncParameters {
    std::string gatewayAddress;
    std::string sessionParameters;
    std::string branchStoreId;
    bool businessFilter = false;       // the business filter is set
    bool supplierFilter = false;       // the supplier filter is set
    bool supplierHidingFilter = false; // the supplier hiding filter is set
};

// gateway address + session parameters, then " " + branch store id and " 1" or " 0" for each of
// the three filters.
std::string syncParameterText(const SyncParameters& p);

// The program Sync (or Sync.exe) of the program folder; empty when neither is there.
std::string syncProgramPath(const std::string& programFolder);

// Starts the program with the one parameter text as its single argument: no shell, detached, its
// output discarded, never waited for. Returns false (silently) when it is missing or cannot start.
bool startSyncProgram(const std::string& programFolder, const std::string& parameterText);

} // namespace vanta::maintenance
