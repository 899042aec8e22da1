#pragma once
// The client's side of the upgrade and the web commands, without windows: downloading the upgrade
// archive safely, starting the updater, and which addresses may be opened in a browser.
#include "base/webaddress.h"

#include <cstdint>
#include <string>

namespace vanta::server {
class GatewayClient;
}

namespace vanta::upgrade {

inline constexpr const char* kQuestion = "升级时软件将自动关闭。是否要升级？";
inline constexpr const char* kBusyText = "正在升级(软件关闭10秒钟后自动打开)...";
inline constexpr const char* kUpdaterName = "Update";
inline constexpr const char* kManualName = "桌面端操作说明.html";

struct DownloadLimits {
    long totalTimeoutMs = 600000;            // the whole download
    std::uint64_t maxBytes = 512ull << 20;   // a longer body is refused
};

// Why the upgrade address cannot be downloaded from (empty, not http or https); empty when it can.
std::string addressProblem(const std::string& address);

// Downloads address into programFolder + "Update.rar". The body is streamed into a temporary file
// beside it; only a complete, non-empty archive that the updater can unpack, with every entry
// safe, every file read to its end and verified, within the unpack limit and the free space, is
// renamed over "Update.rar". Throws vanta::Error saying why otherwise; an earlier
// "Update.rar" then stays as it was.
void downloadArchive(server::GatewayClient& http, const std::string& address, const std::string& programFolder,
                     const DownloadLimits& limits = {});

// Starts programFolder + "Update" detached; false when it is missing or could not be started.
bool startUpdater(const std::string& programFolder);

using web::isWebAddress;

} // namespace vanta::upgrade
