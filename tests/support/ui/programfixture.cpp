/*
 * Sets up a program folder for window tests from the build's blank Ledo.db and the source tree's
 * Set.ini, then creates the data module with the scripted message service and loads the
 * configuration as startup does. setSetting rewrites Set.ini and reloads the configuration into
 * the session. addStaff and grant write staff, store and permission rows through local connections
 * obtained from db().
 */
#include "support/ui/programfixture.h"

#include "program/startup.h"
#include "base/ini.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vanta::test {

namespace {
std::string readAll(const std::string& path)
{
    // Read in binary mode, so Set.ini's bytes are copied unchanged, whatever their encoding.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

ProgramFixture::ProgramFixture()
{
    std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder_.file("Ledo.db"));
    folder_.writeFile("Set.ini", readAll(std::string(VANTA_SOURCE_DIR) + "/data/Set.ini"));
    auto sm = std::make_unique<ScriptedMessages>();
    sm_ = sm.get();
    tdm_ = std::make_unique<TDM>(folder_.path(), std::move(sm));
    // Must follow TDM creation, since it fills tdm_->session from the files in the folder.
    startup::loadConfiguration(tdm_->session, folder_.path());
    tdm_->setGatewayOptions({1000, 3000, 3000});
}

ProgramFixture::~ProgramFixture() = default;

void ProgramFixture::setAddress(const std::string& address)
{
    tdm_->session.setLoginPageAddress(address);
}

void ProgramFixture::setSetting(const std::string& key, const std::string& value)
{
    // The file is loaded, changed and saved, then the whole configuration is read again, so the
    // session matches the file.
    IniFile ini = IniFile::load(folder_.file("Set.ini"));
    ini.setValue("系统配置", key, value);
    ini.save(folder_.file("Set.ini"));
    startup::loadConfiguration(tdm_->session, folder_.path());
}

void ProgramFixture::addStaff(int id, const std::string& login, const std::string& password, bool disabled,
                              const std::string& role)
{
    auto c = db();
    // Store 1 is inserted only when missing, so several staff members can share it.
    if (c.scalar("Select Count(*) From 门店信息 Where ID=1") == db::Value(std::int64_t(0)))
        c.execute("Insert Into 门店信息 (ID,编号,名称,总公司) Values (1,'01','城东店',0)");
    // For example, id 5 with login "li" gives code "Z5" and name "li名"; disabled is stored as 0 or
    // 1.
    c.execute("Insert Into 职员信息 (ID,编号,登陆名,密码,姓名,分店ID,停用,角色) Values (?,?,?,?,?,1,?,?)",
              {std::int64_t(id), "Z" + std::to_string(id), login, password, login + "名", std::int64_t(disabled),
               role});
}

void ProgramFixture::grant(std::initializer_list<const char*> names)
{
    auto c = db();
    // IDs are numbered from 1 in the order given, e.g. {"a","b"} gives rows 1 and 2, all for role
    // 2, which matches addStaff's default role "|2|".
    int id = 1;
    for (const char* n : names)
        c.execute("Insert Into 权限 (ID,名称,打开,角色ID,显示) Values (?,?,1,2,1)",
                  {std::int64_t(id++), std::string(n)});
}

std::string unreachableAddress()
{
    return "http://127.0.0.1:9/vanta/Login.aspx?db=A01&lang=cn";
}

} // namespace vanta::test
