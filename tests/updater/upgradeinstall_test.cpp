// Installing an upgrade archive over a program folder: unsafe archives refused whole with nothing
// written, legacy GBK names kept, modes, replacement by rename, damaged archives and conflicts
// leaving the old program intact, and the unar fallback for solid RAR 4.
#include "support/tempfolder.h"
#include "support/testarchives.h"
#include "updater/upgradearchive.h"
#include "updater/unarreader.h"
#include "updater/upgradeinstall.h"
#include "base/gbk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace vanta;
using namespace vanta::test;
using updater::ArchiveReader;
using updater::installUpgrade;
namespace fs = std::filesystem;

namespace {

// Every path below the folder with its contents ("" for folders), to show that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    // Keyed by generic relative path, so two snapshots compare equal only when the same paths have
    // the same contents and the same link targets. Symlinks are recorded by their target, and with
    // default options the iterator does not descend through a linked folder.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = e.path().lexically_relative(folder).generic_string();
        if (e.is_symlink())
            files[rel] = "->" + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        } else
            files[rel] = "";
    }
    return files;
}

std::string joined(const std::vector<std::string>& lines)
{
    // Each line ends in a newline, so a single HasSubstr can search every line of a result.
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

unsigned modeOf(const std::string& path)
{
    // lstat reports a link's own mode, not its target's. The 07777 mask keeps the permission,
    // set-id and sticky bits and drops the file type.
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.writeFile("VantaLedo", "old client");
        folder.writeFile("业务单.frf", "old template");
        // Named by process id so that parallel test runs do not share it. It is removed before and
        // after each test, so an existence check only sees what this test's install made.
        outside = fs::temp_directory_path().string() + "/vanta_outside_" + std::to_string(::getpid());
        fs::remove_all(outside);
    }
    void TearDown() override { fs::remove_all(outside); }
    void putArchive(const std::string& bytes) { folder.writeFile("Update.rar", bytes); }
    TempFolder folder;
    std::string outside; // a path outside the program folder an archive must never reach
};

} // namespace

TEST(ArchiveEntryCheck, PlainRelativePathsOnly)
{
    using updater::EntryType;
    // Refused entries are: parent steps in either slash style, absolute paths, drive letters with
    // or without a slash, an empty name, a bare dot, anything under .Update.staging, and every
    // link, device and fifo entry. ./ as a directory is accepted with an empty path.
    struct Case {
        const char* name;
        EntryType type;
        const char* path; // nullptr: refused
    } cases[] = {
        {"VantaLedo", EntryType::File, "VantaLedo"},
        {"./skins/蓝色.qss", EntryType::File, "skins/蓝色.qss"},
        {"report\\业务单.frf", EntryType::File, "report/业务单.frf"},
        {"skins//a", EntryType::File, "skins/a"},
        {"./", EntryType::Directory, ""},
        {"../evil", EntryType::File, nullptr},
        {"a/../../evil", EntryType::File, nullptr},
        {"a\\..\\..\\evil", EntryType::File, nullptr},
        {"/tmp/abs", EntryType::File, nullptr},
        {"\\tmp\\abs", EntryType::File, nullptr},
        {"C:\\Windows\\evil", EntryType::File, nullptr},
        {"c:evil", EntryType::File, nullptr},
        {"", EntryType::File, nullptr},
        {".", EntryType::File, nullptr},
        {".Update.staging/x", EntryType::File, nullptr},
        {"link", EntryType::Symlink, nullptr},
        {"hard", EntryType::HardLink, nullptr},
        {"dev", EntryType::Device, nullptr},
        {"fifo", EntryType::Fifo, nullptr},
    };
    // When checkEntry accepts an entry, it fills e.path with the normalised name; for example,
    // ./skins/蓝色.qss becomes skins/蓝色.qss and report\业务单.frf becomes report/业务单.frf. When it
    // refuses, it returns a non-empty reason and leaves path empty.
    for (const auto& c : cases) {
        updater::ArchiveEntry e;
        e.name = c.name;
        e.type = c.type;
        const std::string why = updater::checkEntry(e);
        if (c.path) {
            EXPECT_EQ(why, "") << c.name;
            EXPECT_EQ(e.path, c.path) << c.name;
        } else {
            EXPECT_NE(why, "") << c.name;
            EXPECT_EQ(e.path, "") << c.name;
        }
    }
    // GBK bytes are decoded to UTF-8, a UTF-8 name passes unchanged, and bytes valid in neither
    // give an empty name.
    EXPECT_EQ(updater::decodeEntryName(gbkBytes("业务单.frf")), "业务单.frf");
    EXPECT_EQ(updater::decodeEntryName("财务单.frf"), "财务单.frf");
    EXPECT_EQ(updater::decodeEntryName("\xFF\xFF"), "");
}

TEST_F(Install, UnsafeArchivesAreRefusedWholeWithNothingWritten)
{
    const std::string goodClient = "new client";
    // Each archive pairs a well-formed VantaLedo with one bad entry. Equal snapshots therefore
    // show that the good entry was not written either: refusal covers the whole archive.
    struct Case {
        const char* what;
        std::string archive;
        const char* logged; // part of the reason
    } cases[] = {
        {"parent path", zipFiles({{"VantaLedo", goodClient}, {"../evil", "x"}}), "../evil"},
        {"absolute path", zipFiles({{"VantaLedo", goodClient}, {outside, "x"}}), "绝对路径"},
        {"drive letter", zipFiles({{"VantaLedo", goodClient}, {"C:\\evil", "x"}}), "盘符"},
        {"backslash parent", zipFiles({{"VantaLedo", goodClient}, {"..\\evil", "x"}}), ".."},
        {"zip symlink",
         zipArchive({{"VantaLedo", goodClient, S_IFREG | 0755}, {"evil", outside, S_IFLNK | 0777}}), "符号链接"},
        {"tar symlink", tarArchive({{"VantaLedo", TarType::File, goodClient}, {"evil", TarType::Symlink, "", outside}}),
         "符号链接"},
        {"tar hard link",
         tarArchive({{"VantaLedo", TarType::File, goodClient}, {"evil", TarType::HardLink, "", "VantaLedo"}}),
         "硬链接"},
        {"device", tarArchive({{"VantaLedo", TarType::File, goodClient}, {"null", TarType::CharDevice}}), "设备"},
        {"fifo", tarArchive({{"VantaLedo", TarType::File, goodClient}, {"pipe", TarType::Fifo}}), "管道"},
        {"tar parent path", tarArchive({{"VantaLedo", TarType::File, goodClient}, {"../evil", TarType::File, "x"}}),
         "../evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putArchive(c.archive);
        const auto before = snapshot(folder.path());
        const auto result = installUpgrade(folder.path());
        EXPECT_FALSE(result.installed);
        EXPECT_THAT(joined(result.lines), ::testing::HasSubstr(c.logged));
        EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("未作改动"));
        EXPECT_EQ(snapshot(folder.path()), before);
        // symlink_status is used so that a dangling link left at outside would still count as
        // existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.file("../evil"))));
    }
}

TEST_F(Install, LegacyGbkNamesSubfoldersAndModes)
{
    // A Windows archiver: no Unix modes, the template names in GBK without the UTF-8 flag.
    putArchive(zipArchive({
        {"VantaLedo", "new client"},
        {"Update", "new updater"},
        {"Sync", "new sync"},
        {gbkBytes("业务单.frf"), "new template"},
        {gbkBytes("报表/POS销售.frf"), "pos template"},
        {"财务单.frf", "money template", 0, false, true},
        {"tools/setuid", "x", S_IFREG | 04775},
    }));
    // VantaLedo, Update and Sync end up executable even though the archive gave them no mode,
    // while the template does not. The 04775 request for tools/setuid arrives as 0775.
    const auto result = installUpgrade(folder.path());
    ASSERT_TRUE(result.installed) << joined(result.lines);
    EXPECT_EQ(folder.readFile("VantaLedo"), "new client");
    EXPECT_EQ(folder.readFile("业务单.frf"), "new template");
    EXPECT_EQ(folder.readFile("报表/POS销售.frf"), "pos template");
    EXPECT_EQ(folder.readFile("财务单.frf"), "money template");
    for (const char* program : {"VantaLedo", "Update", "Sync"})
        EXPECT_EQ(modeOf(folder.file(program)) & 0111, 0111u) << program;
    EXPECT_EQ(modeOf(folder.file("业务单.frf")) & 0111, 0u);
    EXPECT_EQ(modeOf(folder.file("tools/setuid")), 0775u); // no set-id bits from an archive
    // The log tells replaced files (已替换) from new ones (已新增), and names a file in a subfolder by
    // its relative path.
    EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("已替换 VantaLedo"));
    EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("已新增 报表/POS销售.frf"));
    // The staging folder is gone after a successful install.
    EXPECT_FALSE(fs::exists(folder.file(updater::kStagingFolderName)));
    EXPECT_EQ(folder.readFile("Update.rar").empty(), false); // stays for the record
}

TEST_F(Install, RunningProgramsAreReplacedByRenameNotRewrittenInPlace)
{
    // The descriptor opened before the install stands for a running program that holds the old
    // file.
    const int oldFd = ::open(folder.file("VantaLedo").c_str(), O_RDONLY);
    ASSERT_GE(oldFd, 0);
    struct stat before{};
    ::fstat(oldFd, &before);
    putArchive(zipFiles({{"VantaLedo", "new client, longer than the old one"}}));
    ASSERT_TRUE(installUpgrade(folder.path()).installed);
    struct stat after{};
    ASSERT_EQ(::stat(folder.file("VantaLedo").c_str(), &after), 0);
    // A new inode shows that the name now points at a new file, rather than the old file
    // rewritten.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The running program's file is untouched.
    char buf[64] = {};
    // The old descriptor still reads the 10 bytes of "old client".
    EXPECT_EQ(::pread(oldFd, buf, sizeof buf, 0), 10);
    EXPECT_EQ(std::string(buf), "old client");
    ::close(oldFd);
}

TEST_F(Install, DamagedArchivesAndConflictsLeaveTheOldProgram)
{
    std::string corrupt = zipFiles({{"VantaLedo", "new client"}, {"业务单.frf", "new template"}});
    // The template's text appears verbatim in the archive bytes, so it can be found and one byte
    // changed.
    corrupt[corrupt.find("new template")] = 'N'; // the stored CRC no longer matches
    const std::string good = zipFiles({{"VantaLedo", "new client"}, {"skins", "a file where a folder is"}});
    // The folder skins already exists, so the archive's file of that name conflicts, while
    // VantaLedo on its own would install.
    fs::create_directory(folder.file("skins"));
    struct Case {
        const char* what;
        std::string archive;
        const char* logged;
    } cases[] = {
        {"bad checksum", corrupt, "未作改动"},
        {"cut short", good.substr(0, good.size() / 2), "未作改动"},
        {"not an archive", "<html>404</html>", "不是可以解压的压缩包"},
        {"empty archive", zipArchive({}), "没有任何文件"},
        {"file over a folder", good, "skins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putArchive(c.archive);
        const auto before = snapshot(folder.path());
        const auto result = installUpgrade(folder.path());
        EXPECT_FALSE(result.installed);
        EXPECT_THAT(joined(result.lines), ::testing::HasSubstr(c.logged));
        // Equal snapshots show that even the valid VantaLedo entry is not written when any part of
        // the install fails.
        EXPECT_EQ(snapshot(folder.path()), before);
    }
    // With no Update.rar at all, the result names the missing file.
    fs::remove(folder.file("Update.rar"));
    const auto result = installUpgrade(folder.path());
    EXPECT_FALSE(result.installed);
    EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("没有找到升级文件"));
}

TEST_F(Install, LeftoverStagingFolderOfAKilledRunIsCleared)
{
    // A staging folder left by an interrupted run, with old/VantaLedo inside it.
    fs::create_directories(folder.file(std::string(updater::kStagingFolderName) + "/old"));
    folder.writeFile(std::string(updater::kStagingFolderName) + "/old/VantaLedo", "half");
    putArchive(zipFiles({{"VantaLedo", "new client"}}));
    const auto result = installUpgrade(folder.path());
    ASSERT_TRUE(result.installed) << joined(result.lines);
    // The staging folder's contents are neither moved into the program folder nor kept.
    EXPECT_FALSE(fs::exists(folder.file("old")));
    EXPECT_FALSE(fs::exists(folder.file(updater::kStagingFolderName)));
}

TEST_F(Install, SolidRar4GoesThroughUnar)
{
    fs::copy_file(std::string(VANTA_SOURCE_DIR) + "/tests/updater/fixtures/rar4-solid.rar", folder.file("Update.rar"));
    // With a 1 MiB limit, the check picks the unar reader for this solid RAR 4 archive.
    const auto check = updater::checkArchive(folder.file("Update.rar"), 1u << 20);
    EXPECT_EQ(check.reader, ArchiveReader::Unar) << check.problem();
    const auto result = installUpgrade(folder.path());
    ASSERT_TRUE(result.installed) << joined(result.lines);
    EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("unar"));
    // The two fixture files unpack at their exact sizes, and VantaLedo, which is absent from the
    // archive, keeps its old contents.
    EXPECT_EQ(fs::file_size(folder.file("testfile.png")), 87u);
    EXPECT_EQ(fs::file_size(folder.file("testfile.jpg")), 220u);
    EXPECT_EQ(folder.readFile("VantaLedo"), "old client");
}

TEST_F(Install, UnarListingSeesLinksAndLegacyNames)
{
    // The fallback's own listing, on an archive both readers understand.
    folder.writeFile("a.zip", zipArchive({{gbkBytes("业务单.frf"), "t"},
                                          {"evil", outside, S_IFLNK | 0777},
                                          {"../up", "x", S_IFREG | 0644}}));
    // unar's listing gives the entries in archive order, with the GBK name decoded and the link
    // typed as a symlink.
    const auto entries = updater::unar::list(folder.file("a.zip"), 1u << 20).entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "业务单.frf");
    EXPECT_EQ(entries[1].type, updater::EntryType::Symlink);
    // Copied because checkEntry writes the normalised path into its argument; the ../up name is
    // refused.
    updater::ArchiveEntry up = entries[2];
    EXPECT_NE(updater::checkEntry(up), "");

    TempFolder staging;
    folder.writeFile("b.zip", zipArchive({{gbkBytes("报表/业务单.frf"), "t"}, {"VantaLedo", "c"}}));
    // Extraction creates the 报表 subfolder and leaves VantaLedo executable even though the archive
    // set no mode.
    updater::unar::extract(folder.file("b.zip"), staging.path());
    EXPECT_EQ(staging.readFile("报表/业务单.frf"), "t");
    EXPECT_EQ(modeOf(staging.file("VantaLedo")) & 0111, 0111u);
}

TEST_F(Install, WithoutUnarASolidRar4LeavesTheOldProgram)
{
    fs::copy_file(std::string(VANTA_SOURCE_DIR) + "/tests/updater/fixtures/rar4-solid.rar", folder.file("Update.rar"));
    // PATH is saved, then pointed at an empty folder so unar cannot be found, and restored right
    // after the install, before any check runs. An unset PATH comes back as an empty one.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    TempFolder emptyBin;
    ::setenv("PATH", emptyBin.path().c_str(), 1);
    const auto before = snapshot(folder.path());
    const auto result = installUpgrade(folder.path());
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(result.installed);
    // The failure names unar, and nothing in the folder changed.
    EXPECT_THAT(joined(result.lines), ::testing::HasSubstr("unar"));
    EXPECT_EQ(snapshot(folder.path()), before);
}

// An archive cut short (a download that stopped) or damaged is refused by the check itself, in one
// sentence that says so, whichever reader knows the format.
TEST_F(Install, CutShortOrDamagedArchivesAreRefusedByTheCheck)
{
    const std::string good = zipFiles({{"VantaLedo", "new client"}, {"业务单.frf", "new template"}});
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/tests/updater/fixtures/rar4-solid.rar", std::ios::binary);
    const std::string rar(std::istreambuf_iterator<char>(in), {});
    // The cases drop the last 10 bytes of the zip, drop everything from the first central
    // directory signature PK\x01\x02, stop three bytes into the template's data, keep only 200
    // bytes of the RAR, or keep its first 30 bytes and append filler.
    struct Case {
        const char* what;
        std::string archive;
    } cases[] = {
        {"zip cut in its directory", good.substr(0, good.size() - 10)},
        {"zip without its directory", good.substr(0, good.find("PK\x01\x02"))},
        {"zip cut in a file", good.substr(0, good.find("new template") + 3)},
        {"solid rar cut short", rar.substr(0, 200)},
        {"rar with damaged headers", rar.substr(0, 30) + std::string(300, '\x5A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putArchive(c.archive);
        // A 1 GiB limit keeps the size limit from being the reason for refusal.
        const auto check = updater::checkArchive(folder.file("Update.rar"), 1u << 30);
        EXPECT_FALSE(check.usable());
        const std::string problem = check.problem();
        // The problem says damaged or incomplete, never that the archive has no files. Its
        // sentences are not joined into a doubled full stop.
        EXPECT_THAT(problem, ::testing::AnyOf(::testing::HasSubstr("损坏"), ::testing::HasSubstr("不完整")));
        EXPECT_THAT(problem, ::testing::Not(::testing::HasSubstr("没有任何文件")));
        EXPECT_THAT(problem, ::testing::Not(::testing::HasSubstr("。。")));
        const auto before = snapshot(folder.path());
        const auto result = installUpgrade(folder.path());
        EXPECT_FALSE(result.installed);
        EXPECT_EQ(result.failure.rfind("升级失败：", 0), 0u) << result.failure;
        // Neither the failure sentence nor the log lines contain a doubled full stop.
        EXPECT_THAT(result.failure + joined(result.lines), ::testing::Not(::testing::HasSubstr("。。")));
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

TEST_F(Install, ArchivesOverTheUnpackLimitOrTheFreeSpaceAreRefusedWithNothingWritten)
{
    constexpr std::uint64_t MB = 1024 * 1024;
    // No Set.ini, a zero or a non-number gives the 512 MB default. A positive number sets the
    // limit in MB, so 20 gives 20971520 bytes.
    struct Limit {
        const char* setIni; // nullptr: no Set.ini
        std::uint64_t bytes;
    } limits[] = {
        {nullptr, 512 * MB},
        {"[系统配置]\r\n升级解压上限MB=20\r\n", 20 * MB},
        {"[系统配置]\r\n升级解压上限MB=0\r\n", 512 * MB},
        {"[系统配置]\r\n升级解压上限MB=很多\r\n", 512 * MB},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.setIni ? l.setIni : "none");
        fs::remove(folder.file("Set.ini"));
        if (l.setIni)
            folder.writeFile("Set.ini", gbk::fromUtf8(l.setIni));
        EXPECT_EQ(updater::unpackLimit(folder.path()), l.bytes);
    }

    // Sets a 1 MB limit for the two cases below.
    folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\n升级解压上限MB=1\r\n"));
    struct Case {
        const char* what;
        std::string archive;
    } cases[] = {
        // 8 MB of zeros in a few kB: reading stops at the limit.
        {"deflated zeros", zipOfZeros("VantaLedo", 8 * MB)},
        // Headers that claim 3 GB: refused before any data is read.
        {"claimed 3 GB", zipArchive({{"VantaLedo", "tiny", 0, false, true, 3u << 30}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putArchive(c.archive);
        const auto check = updater::checkArchive(folder.file("Update.rar"), updater::unpackLimit(folder.path()));
        // The check and the install both refuse, each with a reason that mentions the limit. The
        // install writes nothing, not even a staging folder.
        EXPECT_FALSE(check.usable());
        EXPECT_THAT(check.problem(), ::testing::HasSubstr("上限"));
        const auto before = snapshot(folder.path());
        const auto result = installUpgrade(folder.path());
        EXPECT_FALSE(result.installed);
        EXPECT_THAT(result.failure, ::testing::HasSubstr("1 MB 的上限"));
        EXPECT_EQ(snapshot(folder.path()), before);
        EXPECT_FALSE(fs::exists(folder.file(updater::kStagingFolderName)));
    }

    // Within the limit the same kind of archive installs, counted to the byte.
    putArchive(zipOfZeros("VantaLedo", MB / 2));
    // 512 KiB of zeros against a 1 MiB limit: the check counts exactly 524288 unpacked bytes.
    EXPECT_EQ(updater::checkArchive(folder.file("Update.rar"), MB).unpackedBytes, MB / 2);
    ASSERT_TRUE(installUpgrade(folder.path()).installed);
    EXPECT_EQ(fs::file_size(folder.file("VantaLedo")), MB / 2);

    // More than the disk holds is refused before anything is written.
    EXPECT_THAT(updater::spaceProblem(folder.path(), 1ull << 60), ::testing::HasSubstr("磁盘空间不足"));
    // Needing zero bytes gives no problem.
    EXPECT_EQ(updater::spaceProblem(folder.path(), 0), "");
}

TEST_F(Install, TheFailureNoteIsReadOnce)
{
    // With no note, take returns empty. After a note is left, the first take returns it and the
    // second finds nothing.
    EXPECT_EQ(updater::takeFailureNote(folder.path()), "");
    updater::leaveFailureNote(folder.path(), "升级失败：升级文件不完整。程序未作改动。");
    EXPECT_EQ(updater::takeFailureNote(folder.path()), "升级失败：升级文件不完整。程序未作改动。");
    EXPECT_EQ(updater::takeFailureNote(folder.path()), "");
    updater::leaveFailureNote(folder.path(), "升级失败：x");
    // Leaving an empty note removes the file instead of writing it.
    updater::leaveFailureNote(folder.path(), "");
    EXPECT_FALSE(fs::exists(folder.file(updater::kFailureNoteName)));
}
