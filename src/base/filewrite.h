#pragma once
// Replacing a file so that a crash or a power cut leaves either the old file or the new one whole:
// the new bytes go to a temporary file beside it, which is flushed to disk, renamed over the
// target, and the folder entry flushed too.
#include <string>

namespace vanta {

// Writes bytes as the file at path. Throws vanta::Error with failureText when it cannot; the old
// file then stays as it was and no temporary file is left.
void replaceFile(const std::string& path, const std::string& bytes, const std::string& failureText);

// Moves a finished file over the target the same way (flushed, renamed, folder flushed). Throws
// vanta::Error saying which file could not be written or replaced, and the system's reason.
void moveFileIntoPlace(const std::string& from, const std::string& to);

} // namespace vanta
