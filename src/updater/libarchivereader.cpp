#include "updater/libarchivereader.h"

#include "base/error.h"
#include "updater/stagingfiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vanta::updater::libarchive {
namespace {

// Names are converted to UTF-8 while an archive is read, whatever the process's locale is:
// libarchive converts to the thread's character set.
class Utf8Names {
public:
    Utf8Names()
    {
        loc_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (loc_)
            old_ = ::uselocale(loc_);
    }
    ~Utf8Names()
    {
        if (loc_) {
            ::uselocale(old_);
            ::freelocale(loc_);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t loc_ = static_cast<locale_t>(0);
    locale_t old_ = static_cast<locale_t>(0);
};

class Reader {
public:
    explicit Reader(const std::string& path) : a_(archive_read_new())
    {
        if (!a_)
            throw Error("无法读取升级文件。");
        // Only real archive formats: no raw data, and no mtree (it would read files named in it).
        archive_read_support_format_zip(a_);
        archive_read_support_format_7zip(a_);
        archive_read_support_format_rar(a_);
        archive_read_support_format_rar5(a_);
        archive_read_support_format_tar(a_);
        archive_read_support_filter_gzip(a_);
        archive_read_support_filter_bzip2(a_);
        archive_read_support_filter_xz(a_);
        if (archive_read_open_filename(a_, path.c_str(), 65536) != ARCHIVE_OK)
            fail();
    }
    ~Reader() { archive_read_free(a_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next entry, or null at the end.
    archive_entry* next()
    {
        archive_entry* e = nullptr;
        const int rc = archive_read_next_header(a_, &e);
        if (rc == ARCHIVE_EOF)
            return nullptr;
        if (rc < ARCHIVE_WARN)
            fail();
        return e;
    }
    // Hands the entry's data to sink block by block.
    template <class Sink>
    void data(Sink&& sink)
    {
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (true) {
            const int rc = archive_read_data_block(a_, &buf, &size, &offset);
            if (rc == ARCHIVE_EOF)
                return;
            // A warning here is a checksum or length mismatch: damaged data.
            if (rc != ARCHIVE_OK)
                fail();
            sink(static_cast<const char*>(buf), size, offset);
        }
    }
    [[noreturn]] void fail()
    {
        const char* why = archive_error_string(a_);
        throw Error(std::string("升级文件无法读取：") + (why ? why : "格式不支持或文件已损坏"));
    }

private:
    archive* a_;
};

EntryType typeOf(archive_entry* e)
{
    if (archive_entry_hardlink(e))
        return EntryType::HardLink;
    switch (archive_entry_filetype(e)) {
    case AE_IFREG:
        return EntryType::File;
    case AE_IFDIR:
        return EntryType::Directory;
    case AE_IFLNK:
        return EntryType::Symlink;
    case AE_IFCHR:
    case AE_IFBLK:
        return EntryType::Device;
    case AE_IFIFO:
        return EntryType::Fifo;
    default:
        return EntryType::Other;
    }
}

ArchiveEntry entryOf(archive_entry* e)
{
    ArchiveEntry entry;
    const char* raw = archive_entry_pathname(e);
    entry.name = raw ? decodeEntryName(raw) : std::string();
    entry.type = typeOf(e);
    entry.mode = static_cast<unsigned>(archive_entry_perm(e));
    return entry;
}

void writeAll(int fd, const char* data, size_t size, const std::string& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error("写入文件 " + path + " 失败（" + std::strerror(n < 0 ? errno : ENOSPC) + "）。");
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

std::vector<ArchiveEntry> list(const std::string& archivePath)
{
    Utf8Names names;
    Reader reader(archivePath);
    std::vector<ArchiveEntry> entries;
    while (archive_entry* e = reader.next()) {
        entries.push_back(entryOf(e));
        if (entries.back().type == EntryType::File)
            reader.data([](const char*, size_t, la_int64_t) {});
    }
    return entries;
}

void extract(const std::string& archivePath, const std::string& staging)
{
    Utf8Names names;
    Reader reader(archivePath);
    while (archive_entry* e = reader.next()) {
        ArchiveEntry entry = entryOf(e);
        if (!checkEntry(entry).empty())
            throw Error("升级文件在读取时发生了变化。");
        if (entry.path.empty())
            continue;
        const std::string target = staging + entry.path;
        makeParents(staging, entry.path);
        const unsigned mode = stagedMode(entry.path, entry.type, entry.mode);
        if (entry.type == EntryType::Directory) {
            struct stat st{};
            if (::mkdir(target.c_str(), mode) != 0 && !(errno == EEXIST && ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                throw Error("无法创建文件夹 " + target + "（" + std::strerror(errno) + "）。");
            continue;
        }
        // A later entry of the same name replaces an earlier one, as archivers do.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Error("无法写入文件 " + target + "（" + std::strerror(errno) + "）。");
        try {
            reader.data([&](const char* data, size_t size, la_int64_t offset) {
                if (::lseek(fd, offset, SEEK_SET) < 0)
                    throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
                writeAll(fd, data, size, target);
            });
            // Sparse entries end in a hole: the file still gets its full length.
            if (archive_entry_size_is_set(e) && ::ftruncate(fd, archive_entry_size(e)) != 0)
                throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
            if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
                throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0)
            throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
    }
}

} // namespace vanta::updater::libarchive
