#pragma once
// Installing an upgrade: "Update.rar" of the program folder is checked, unpacked into a staging
// folder inside the program folder and only then moved into place file by file (each file renamed
// over the old one, so running programs are never written in place). A refused, damaged or
// half-unpacked archive leaves the program folder as it was.
#include <string>
#include <vector>

namespace vanta::updater {

inline constexpr const char* kArchiveName = "Update.rar";
inline constexpr const char* kLogName = "Update.log";
// Left by Update when it could not install, for the client to show at its next start.
inline constexpr const char* kFailureNoteName = "Update.failed";

struct InstallResult {
    bool installed = false;         // the files were moved into place
    std::vector<std::string> lines; // what was replaced, added or refused, and why
    std::string failure;            // "升级失败：…" when nothing (or not every file) was installed
};

// programFolder ends with '/'.
InstallResult installUpgrade(const std::string& programFolder);

// Writes the failure text into programFolder's note file, replacing an earlier one; an empty text
// removes the note.
void leaveFailureNote(const std::string& programFolder, const std::string& failure);
// The note's text, removing the note; empty when there is none.
std::string takeFailureNote(const std::string& programFolder);

// Appends the lines to programFolder + "Update.log", each after the time.
void appendLog(const std::string& programFolder, const std::vector<std::string>& lines);

} // namespace vanta::updater
