/*
 * Reads update archives through libarchive in two passes: list counts entries and unpacked bytes
 * without writing anything, and extract writes accepted entries into a staging folder. Both make a
 * Utf8Names guard before the Reader, so names decode under a UTF-8 locale for the Reader's whole
 * life and the locale returns only after the Reader is freed. Reader turns libarchive failures
 * into Damaged, PartlyRead or Error by the archive's format. Both passes stop at maxBytes of
 * unpacked data, and a ZIP listing is also checked against its end record.
 */
#include "updater/libarchivereader.h"

#include "base/error.h"
#include "updater/stagingfiles.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vanta::updater::libarchive {
namespace {

// Names are converted to UTF-8 while an archive is read, whatever the process's locale is:
// libarchive converts to the thread's character set.
class Utf8Names {
public:
    Utf8Names()
    {
        // uselocale changes only this thread; when C.UTF-8 is missing nothing changes and names
        // follow the locale already in force.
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
        // Warnings pass; only results worse than ARCHIVE_WARN throw.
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
            // offset is where the block belongs in the file; sparse entries skip their holes, so
            // offsets can jump.
            sink(static_cast<const char*>(buf), size, offset);
        }
    }
    bool isZip() { return (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP; }
    // Chooses the exception by the detected format: Damaged for the four formats listed,
    // PartlyRead for any other recognised one, Error when no format was detected.
    [[noreturn]] void fail()
    {
        const char* why = archive_error_string(a_);
        const int format = archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK;
        // Formats read in full: what fails here is the archive, not the reader.
        if (format == ARCHIVE_FORMAT_ZIP || format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_TAR ||
            format == ARCHIVE_FORMAT_RAR_V5)
            throw Damaged(std::string("升级文件已损坏或不完整（") + (why ? why : "无法读取") + "）");
        if (format != 0)
            throw PartlyRead(std::string("libarchive：") + (why ? why : "无法读取"));
        throw Error(std::string("libarchive：") + (why ? why : "格式不支持"));
    }

private:
    archive* a_;
};

EntryType typeOf(archive_entry* e)
{
    // Checked before the file type, so an entry carrying a link target counts as a hard link
    // whatever type it reports.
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
    // A missing or undecodable name leaves name empty, which checkEntry refuses.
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
        // A write of 0 bytes sets no errno; it is reported as a full disk.
        if (n <= 0)
            throw Error("写入文件 " + path + " 失败（" + std::strerror(n < 0 ? errno : ENOSPC) + "）。");
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Thrown out of a data sink once the files unpack to more than the limit.
struct OverLimit {};

std::uint32_t le(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Read front to back, a ZIP cut anywhere in its central directory (at its end) looks complete:
// the directory's end record must be there and agree with the entries read.
std::string zipEndProblem(const std::string& path, std::size_t entries)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    // The end record is 22 bytes and may be followed by a comment of up to 65535, so only that
    // tail is searched.
    const std::streamoff tail = std::min<std::streamoff>(size, 22 + 65535);
    std::string buf(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    if (tail < 22 || !in.read(buf.data(), tail))
        return "升级文件不完整（ZIP 压缩包缺少结尾的文件目录，可能没有下载完整）";
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
    // Scans backwards from the last place a whole record fits; a "PK\5\6" match counts only when
    // its comment length, at offset 20, still fits in the file.
    for (std::streamoff pos = tail - 22; pos >= 0; --pos) {
        const unsigned char* r = b + pos;
        if (!(r[0] == 'P' && r[1] == 'K' && r[2] == 5 && r[3] == 6) || pos + 22 + le(r + 20, 2) > tail)
            continue;
        // Offsets 10, 12 and 16 hold the total entry count, the directory's size and the
        // directory's offset.
        const std::uint32_t count = le(r + 10, 2), dirSize = le(r + 12, 4), dirOffset = le(r + 16, 4);
        if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
            return {}; // ZIP64: libarchive found and read its directory
        const std::streamoff endRecord = size - tail + pos;
        // Example: a 10000-byte file with its end record at 9978 accepts a directory at offset
        // 9000 of size 978, but not one of size 979, nor a count other than the entries read.
        if (static_cast<std::streamoff>(dirOffset) + dirSize > endRecord || count != entries)
            return "升级文件已损坏（ZIP 压缩包的文件目录与内容不符）";
        return {};
    }
    return "升级文件不完整（ZIP 压缩包缺少结尾的文件目录，可能没有下载完整）";
}

} // namespace

ArchiveListing list(const std::string& archivePath, std::uint64_t maxBytes)
{
    Utf8Names names;
    Reader reader(archivePath);
    ArchiveListing listing;
    while (archive_entry* e = reader.next()) {
        listing.entries.push_back(entryOf(e));
        if (listing.entries.back().type != EntryType::File)
            continue;
        // A declared size over the limit is refused before anything is unpacked, even in memory.
        const std::uint64_t declared = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
        // The budget left, never below zero: with maxBytes 100 and 80 counted, a declared 30
        // exceeds 20 and the listing stops with bytes 110.
        if (declared > maxBytes - std::min(maxBytes, listing.bytes)) {
            listing.bytes += declared;
            listing.overLimit = true;
            return listing;
        }
        std::uint64_t read = 0;
        try {
            reader.data([&](const char*, size_t size, la_int64_t offset) {
            // read is the end of the furthest block, so holes inside a sparse file count toward
            // its size.
            read = std::max(read, static_cast<std::uint64_t>(offset) + size);
                if (listing.bytes + read > maxBytes)
                    throw OverLimit{};
            });
        } catch (const OverLimit&) {
            // bytes then holds what was read up to that block, not the entry's full size.
            listing.bytes += read;
            listing.overLimit = true;
            return listing;
        }
        // A file that ends in a hole yields less data than it declares, so the larger of the two
        // counts.
        listing.bytes += std::max(read, declared);
    }
    if (reader.isZip())
        if (std::string why = zipEndProblem(archivePath, listing.entries.size()); !why.empty())
            throw Damaged(why);
    return listing;
}

void extract(const std::string& archivePath, const std::string& staging, std::uint64_t maxBytes)
{
    Utf8Names names;
    Reader reader(archivePath);
    std::uint64_t written = 0;
    while (archive_entry* e = reader.next()) {
        ArchiveEntry entry = entryOf(e);
        // Any refused entry aborts the extraction, with the same message as the size checks below.
        if (!checkEntry(entry).empty())
            throw Error("升级文件在读取时发生了变化。");
        if (entry.path.empty())
            continue;
        // staging is joined without a separator, so it must end with one.
        const std::string target = staging + entry.path;
        makeParents(staging, entry.path);
        const unsigned mode = stagedMode(entry.path, entry.type, entry.mode);
        if (entry.type == EntryType::Directory) {
            struct stat st{};
            // An existing folder is accepted, so a folder already made as a parent or listed twice
            // passes; anything else already at the path fails.
            if (::mkdir(target.c_str(), mode) != 0 && !(errno == EEXIST && ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                throw Error("无法创建文件夹 " + target + "（" + std::strerror(errno) + "）。");
            continue;
        }
        // A later entry of the same name replaces an earlier one, as archivers do.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The open used O_NOFOLLOW, so a symbolic link already at the target fails here instead of
        // being written through; the file stays 0600 until its data is written.
        if (fd < 0)
            throw Error("无法写入文件 " + target + "（" + std::strerror(errno) + "）。");
        try {
            reader.data([&](const char* data, size_t size, la_int64_t offset) {
                // written sums the data of every file and is checked before each block is written,
                // so no byte past maxBytes reaches the disk.
                written += size;
                if (written > maxBytes)
                    throw Error("升级文件在读取时发生了变化");
                if (::lseek(fd, offset, SEEK_SET) < 0)
                    throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
                writeAll(fd, data, size, target);
            });
            // Sparse entries end in a hole: the file still gets its full length.
            if (archive_entry_size_is_set(e) && static_cast<std::uint64_t>(archive_entry_size(e)) > maxBytes)
                throw Error("升级文件在读取时发生了变化");
            if (archive_entry_size_is_set(e) && ::ftruncate(fd, archive_entry_size(e)) != 0)
                throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
            // The mode is applied only after the data, and fsync flushes it before the file counts
            // as written.
            if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
                throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
        } catch (...) {
            ::close(fd);
            throw;
        }
        // A failing close can still report a lost write, so it is checked as well.
        if (::close(fd) != 0)
            throw Error("写入文件 " + target + " 失败（" + std::strerror(errno) + "）。");
    }
}

} // namespace vanta::updater::libarchive
