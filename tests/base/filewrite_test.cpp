// Replacing a file leaves the old one or the new one whole, never a temporary file, and says so
// when it cannot.
#include "base/error.h"
#include "base/filewrite.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vanta;

TEST(FileWrite, ReplacesWholeOrLeavesTheOldFileAndNoTemporary)
{
    test::TempFolder folder;
    const std::string path = folder.file("Set.ini");
    folder.writeFile("Set.ini", "old");
    // The payload holds a NUL byte, nine bytes in all, and must arrive whole; after a successful
    // replace no ".tmp" file is left beside the target.
    replaceFile(path, std::string("new\0bytes", 9), "cannot");
    EXPECT_EQ(folder.readFile("Set.ini"), std::string("new\0bytes", 9));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Two targets that cannot be written, a missing parent folder and a folder under the target's
    // name; each must throw Error whose whole text is the given message and leave no ".tmp".
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"a folder that does not exist", folder.file("gone/Set.ini")},
        {"a folder in the target's place", folder.file("skins")},
    };
    std::filesystem::create_directory(folder.file("skins"));
    for (const Case& c : cases) {
        try {
            replaceFile(c.target, "x", "无法写入文件");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "无法写入文件") << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(c.target + ".tmp")) << c.what;
    }
    // The failed replace must leave the folder in the target's place as it was.
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("skins")));

    folder.writeFile("Ledo.db.new", "copy");
    // moveFileIntoPlace moves rather than copies: the target gets the content and the source is
    // gone.
    moveFileIntoPlace(folder.file("Ledo.db.new"), folder.file("Ledo.db"));
    EXPECT_EQ(folder.readFile("Ledo.db"), "copy");
    EXPECT_FALSE(std::filesystem::exists(folder.file("Ledo.db.new")));
    try {
        moveFileIntoPlace(folder.file("missing"), folder.file("Ledo.db"));
        ADD_FAILURE() << "a missing file was moved";
    } catch (const Error& e) {
        // The message for a failed move starts with 无法写入文件, a space, the source path and a
        // full-width colon; rfind at position 0 tests that prefix.
        EXPECT_EQ(std::string(e.what()).rfind("无法写入文件 " + folder.file("missing") + "：", 0), 0u) << e.what();
    }
    // The target keeps its earlier content after the failed move.
    EXPECT_EQ(folder.readFile("Ledo.db"), "copy");
}
