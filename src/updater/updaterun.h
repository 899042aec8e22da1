#pragma once
// One run of the updater over its program folder: wait for the client to let go of the folder,
// install "Update.rar", log what happened, leave the failure for the client's next start, and
// start the client again.
#include <chrono>
#include <string>

namespace vanta::updater {

// programFolder ends with '/'. Waits at most clientExitWait for the folder's lock; when it is
// still held then, nothing is installed, no client is started (one is still running) and the
// result is 1. Otherwise the result is 0, whatever the archive held.
int runUpdate(const std::string& programFolder, std::chrono::milliseconds clientExitWait);

} // namespace vanta::updater
