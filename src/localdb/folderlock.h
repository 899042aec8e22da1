#pragma once
// One writer per program folder: the client holds this lock for its whole run and `ledo` for each
// command, so two of them never work on the same Ledo.db at once. The lock is an flock on the file
// "Ledo.lock" in the folder; the file holds the holder's program name, process id and host as text
// so a refused program can name who holds it. The operating system releases the lock when its
// holder ends in any way, so a lock file left by a killed program never blocks.
#include <string>

namespace vanta::db {

inline constexpr const char* kLockFileName = "Ledo.lock";

// Who holds a folder, as written into the lock file.
struct LockHolder {
    std::string program;
    long pid = 0;
    std::string host;
};

class ProgramFolderLock {
public:
    ProgramFolderLock() = default;
    // Takes the lock of programFolder (ends with a path separator) for program. Throws vanta::Error
    // naming the holder when another program holds it, or saying why the lock file cannot be used.
    ProgramFolderLock(const std::string& programFolder, const std::string& program);
    ~ProgramFolderLock();
    ProgramFolderLock(ProgramFolderLock&& other) noexcept;
    ProgramFolderLock& operator=(ProgramFolderLock&& other) noexcept;
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

// The refusal text for a folder held by holder.
std::string folderBusyMessage(const LockHolder& holder);

// Removes what a killed run of this program left behind in the folder: the compaction copy and the
// half-built blank database with their journals. Call it only while holding the folder's lock.
// Files of other names (a user's temp.db) are never touched.
void removeLeftoverFiles(const std::string& programFolder);

} // namespace vanta::db
