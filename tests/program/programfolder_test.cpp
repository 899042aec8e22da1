// scripts/make-program-folder.sh: a program folder the client can start from.
#include "config/settings.h"
#include "base/gbk.h"
#include "localdb/localdatabase.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vanta;

TEST(ProgramFolderScript, FillsFolderWithClientDatabaseAndSettings)
{
    test::TempFolder dir;
    const std::string url = "http://127.0.0.1:8123/门店/Login.aspx?db=A01&lang=cn";
    std::string cmd = std::string("bash '") + VANTA_SOURCE_DIR + "/scripts/make-program-folder.sh' '" +
                      VANTA_BINARY_DIR + "' '" + dir.path() + "program' '" + url + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string folder = dir.path() + "program/";
    EXPECT_TRUE(std::filesystem::exists(folder + "VantaLedo"));
    // The updater beside the client, and the manual the help command opens.
    EXPECT_TRUE(std::filesystem::exists(folder + "Update"));
    EXPECT_TRUE(std::filesystem::exists(folder + "桌面端操作说明.html"));

    // Set.ini stays GBK with every other line of the sample; only the address changed.
    std::string bytes = dir.readFile("program/Set.ini");
    ASSERT_TRUE(gbk::isValid(bytes));
    EXPECT_NE(bytes.find(gbk::fromUtf8("Vanta登陆页面地址=" + url + "\r\n")), std::string::npos);
    Settings s = Settings::load(folder + "Set.ini");
    EXPECT_EQ(s.loginPageAddress, url);
    EXPECT_EQ(s.clientName, "桌面客户端");

    db::Connection c = db::openLocalDatabase(folder, s.localDbPassword);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 职员信息"), db::Value(std::int64_t(0)));
}
