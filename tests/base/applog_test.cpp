// The log file: one line per entry with the program's name, hashes hidden, rotation by size.
#include "base/applog.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace vanta;

namespace {

// Logging into a fresh folder, switched off again at the end.
class AppLog : public ::testing::Test {
protected:
    void SetUp() override { applog::setFile(folder.file("VantaLedo.log"), "ledo"); }
    void TearDown() override
    {
        applog::setFile({});
        applog::setRotation(applog::kDefaultMaxBytes, applog::kDefaultKeptFiles);
    }
    test::TempFolder folder;
};

} // namespace

TEST_F(AppLog, OneLinePerEntryWithTheProgramAndNoHash)
{
    applog::write("download: done\r\n仓库 3 条记录\n商品信息 7 条记录");
    applog::write("stored $argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA for boss");
    const std::string text = folder.readFile("VantaLedo.log");
    EXPECT_NE(text.find(" ledo["), std::string::npos) << text;
    EXPECT_NE(text.find("download: done / 仓库 3 条记录 / 商品信息 7 条记录\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stored (hash hidden) for boss\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("argon2"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(AppLog, RotatesBySizeAndKeepsTheNewestFiles)
{
    applog::setRotation(200, 2);
    const std::string line(60, 'x');
    for (int i = 0; i < 20; ++i)
        applog::write(std::to_string(i) + " " + line);
    namespace fs = std::filesystem;
    const std::string log = folder.file("VantaLedo.log");
    ASSERT_TRUE(fs::exists(log));
    EXPECT_TRUE(fs::exists(log + ".1"));
    EXPECT_TRUE(fs::exists(log + ".2"));
    EXPECT_FALSE(fs::exists(log + ".3"));
    for (const std::string& f : {log, log + ".1", log + ".2"})
        EXPECT_LT(fs::file_size(f), 200u + 120u) << f;
    // The newest entry is in the current file, the oldest ones are gone.
    EXPECT_NE(folder.readFile("VantaLedo.log").find("19 x"), std::string::npos);
    for (const char* f : {"VantaLedo.log", "VantaLedo.log.1", "VantaLedo.log.2"})
        EXPECT_EQ(folder.readFile(f).find(" 0 x"), std::string::npos) << f;
}
