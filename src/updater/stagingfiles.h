#pragma once
// Writing unpacked entries into the staging folder, and the modes they get there.
#include "updater/archiveentry.h"

#include <string>

namespace vanta::updater {

// The permission bits a file gets: the archive's own (without set-id and sticky bits), 0644 for
// files and 0755 for folders when the archive carries none; the programs VantaLedo, Update and
// Sync in the top folder are always executable.
unsigned stagedMode(const std::string& path, EntryType type, unsigned archiveMode);

// Creates the folders of relative path below root (root ends with '/'), as real folders; throws
// vanta::Error when a part exists as something else.
void makeParents(const std::string& root, const std::string& path);

} // namespace vanta::updater
