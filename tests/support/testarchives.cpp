/*
 * Builds test archives in memory: zipArchive writes stored ZIP files byte by byte, controlling
 * names, flags, sizes and host attributes, while zipOfZeros and tarArchive use libarchive for
 * deflate and tar entry types.
 */
#include "support/testarchives.h"

#include "base/gbk.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace vanta::test {
namespace {

// Table-driven CRC-32 as ZIP headers carry it; the table is built once, on the first call.
std::uint32_t crc32(const std::string& data)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ZIP fields are little-endian: 0x0800 becomes the bytes 00 08; put32 writes the low half first.
void put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

} // namespace

std::string zipArchive(const std::vector<ZipItem>& items)
{
    std::string out, central;
    for (const auto& item : items) {
        // Recorded before the local header is written; the central entry points here.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(item.data);
        const unsigned flags = item.utf8Flag ? 0x800 : 0;
        // Local header and central entry share these fields, so they always agree on flags, CRC
        // and sizes; stored data has equal compressed and uncompressed sizes, and claimedSize
        // replaces both.
        auto common = [&](std::string& s) {
            put16(s, 20);     // version needed
            put16(s, flags);
            put16(s, 0);      // stored
            put16(s, 0);      // time
            put16(s, 0x5A21); // date 2025-01-01
            put32(s, crc);
            const auto size = item.claimedSize ? item.claimedSize : static_cast<std::uint32_t>(item.data.size());
            put32(s, size);
            put32(s, size);
            put16(s, static_cast<unsigned>(item.name.size()));
            put16(s, 0); // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out += item.name;
        out += item.data;

        put32(central, 0x02014b50);
        put16(central, (item.unixMode ? 3u << 8 : 0u) | 20u); // made by: Unix or MS-DOS
        common(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The low byte holds MS-DOS attributes (directory or archive bit); a Unix mode with type
        // bits goes above, e.g. S_IFREG|0755 gives 0x81ED0020.
        std::uint32_t external = item.directory ? 0x10 : 0x20;
        if (item.unixMode)
            external |= static_cast<std::uint32_t>(item.unixMode) << 16;
        put32(central, external);
        put32(central, offset);
        central += item.name;
    }
    // The central directory follows every local entry; the end record gives disks 0, the entry
    // count twice, the directory's size and offset, and no comment.
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(items.size()));
    put16(out, static_cast<unsigned>(items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

std::string zipFiles(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<ZipItem> items;
    for (const auto& [name, data] : files)
        items.push_back({name, data, 0, false, true});
    return zipArchive(items);
}

std::string zipOfZeros(const std::string& name, std::uint64_t zeros)
{
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=deflate");
    // libarchive hands each written block here; data is &out, so the archive collects in the
    // string.
    const auto append = [](archive*, void* data, const void* buf, size_t size) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buf), size);
        return static_cast<la_ssize_t>(size);
    };
    if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK)
        throw std::runtime_error("zip: cannot open");
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(zeros));
    if (archive_write_header(a, e) != ARCHIVE_OK)
        throw std::runtime_error(std::string("zip: ") + archive_error_string(a));
    // Zeros go in 1 MiB blocks, so memory stays at one block whatever size is asked for.
    const std::string block(1 << 20, '\0');
    for (std::uint64_t left = zeros; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        archive_write_data(a, block.data(), n);
        left -= n;
    }
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::string tarArchive(const std::vector<TarItem>& items)
{
    // The archive is written into this 1 MiB buffer; used reports how much was filled, and the
    // buffer is cut to that before returning.
    std::string buffer(1 << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("tar: cannot open");
    for (const auto& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_perm(e, 0644);
        switch (item.type) {
        case TarType::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
            break;
        case TarType::Directory:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case TarType::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, item.linkTarget.c_str());
            break;
        // A hard link is a regular-file entry with a link name, no size and no data.
        case TarType::HardLink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, item.linkTarget.c_str());
            break;
        case TarType::CharDevice:
            archive_entry_set_filetype(e, AE_IFCHR);
            archive_entry_set_rdev(e, makedev(1, 3));
            break;
        case TarType::Fifo:
            archive_entry_set_filetype(e, AE_IFIFO);
            break;
        }
        if (archive_write_header(a, e) != ARCHIVE_OK)
            throw std::runtime_error(std::string("tar: ") + archive_error_string(a));
        // Only files get data; an empty file needs no write call.
        if (item.type == TarType::File && !item.data.empty())
            archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    buffer.resize(used);
    return buffer;
}

std::string gbkBytes(const std::string& utf8)
{
    return gbk::fromUtf8(utf8);
}

} // namespace vanta::test
