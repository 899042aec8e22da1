// Package installations: the per-user folder, where it is and how it is filled.
#include "program/installation.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace vanta;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope (unset when value is empty), restoring it after.
class EnvVar {
public:
    // Saves the variable's current value before changing it; an empty value unsets the variable
    // rather than setting it to an empty string.
    EnvVar(const char* name, const std::string& value) : name_(name)
    {
        // Copied into a string before setenv or unsetenv runs, because those calls may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    // Puts the saved value back, or unsets the variable if it was unset before, so later tests see
    // the environment unchanged.
    ~EnvVar()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as the string literals used
    // here do.
    const char* name_;
    // Empty when the variable was unset; an empty string means it was set but empty, and is
    // restored as such.
    std::optional<std::string> old_;
};

} // namespace

TEST(Installation, UserFolderFollowsXdgDataHomeOrHome)
{
    // An empty string in xdg or home means that variable is unset, because EnvVar unsets on an
    // empty value.
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // A relative XDG_DATA_HOME is invalid and ignored.
    for (const Case& c : {Case{"/data/u", "/home/u", "/data/u/VantaLedo/"}, Case{"/data/u/", "/home/u", "/data/u/VantaLedo/"},
                          Case{"", "/home/u", "/home/u/.local/share/VantaLedo/"},
                          Case{"rel/data", "/home/u/", "/home/u/.local/share/VantaLedo/"}}) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        // For Case{"rel/data", "/home/u/"}, the relative XDG path is ignored and HOME's trailing
        // slash is not doubled, giving "/home/u/.local/share/VantaLedo/".
        EXPECT_EQ(startup::userProgramFolder(), c.expected) << c.xdg << " " << c.home;
    }
}

TEST(Installation, MarkerMakesAPackageInstallation)
{
    test::TempFolder install;
    EXPECT_FALSE(startup::isPackageInstallation(install.path()));
    install.writeFile(startup::kPackageMarker, "package\n");
    EXPECT_TRUE(startup::isPackageInstallation(install.path()));
    // The build's own programs are no package installation.
    EXPECT_FALSE(startup::isPackageInstallation());
}

TEST(Installation, FirstStartFillsTheUserFolderAndLaterStartsNeverOverwrite)
{
    test::TempFolder install;
    test::TempFolder home;
    for (const char* f : {"Ledo.db", "Set.ini", "业务单.frf", "财务单.frf", "POS销售.frf", "桌面端操作说明.html"})
        install.writeFile(f, std::string("installed ") + f);
    install.writeFile("VantaLedo", "program");
    // Installed files are read-only; the user's copies must be writable.
    fs::permissions(install.file("Set.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The user folder and its "data" parent do not exist yet, so fillUserFolder must create the
    // nested path.
    const std::string user = home.path() + "data/VantaLedo/";

    startup::fillUserFolder(install.path(), user);
    for (const char* f : {"Ledo.db", "Set.ini", "业务单.frf", "财务单.frf", "POS销售.frf"})
        EXPECT_EQ(home.readFile(std::string("data/VantaLedo/") + f), std::string("installed ") + f) << f;
    // The program file "VantaLedo" is never copied; the manual is linked rather than copied.
    EXPECT_FALSE(fs::exists(user + "VantaLedo"));
    EXPECT_TRUE(fs::is_symlink(user + "桌面端操作说明.html"));
    struct stat st {};
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    // Only the owner may read, write or enter the user folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(fs::status(user + "Set.ini").permissions() & fs::perms::owner_write, fs::perms::none);
    // No file whose name contains ".part" may be left behind after the copy.
    for (const auto& e : fs::directory_iterator(user))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();

    // The user's data stays; only a file that went missing comes back blank.
    home.writeFile("data/VantaLedo/Ledo.db", "the shop's data");
    home.writeFile("data/VantaLedo/Set.ini", "the shop's settings");
    fs::remove(user + "业务单.frf");
    // A newer installed template does not replace the user's existing copy, as the check on the
    // next fill shows.
    install.writeFile("财务单.frf", "a newer template");
    startup::fillUserFolder(install.path(), user);
    EXPECT_EQ(home.readFile("data/VantaLedo/Ledo.db"), "the shop's data");
    EXPECT_EQ(home.readFile("data/VantaLedo/Set.ini"), "the shop's settings");
    EXPECT_EQ(home.readFile("data/VantaLedo/业务单.frf"), "installed 业务单.frf");
    EXPECT_EQ(home.readFile("data/VantaLedo/财务单.frf"), "installed 财务单.frf");
}

TEST(Installation, AFolderThatCannotBeMadeIsNamedInTheError)
{
    test::TempFolder base;
    // A plain file at this path blocks creating the folder beneath it, so fillUserFolder must fail
    // and name that path.
    base.writeFile("file", "x"); // a file where the folder should go
    try {
        startup::fillUserFolder(base.path(), base.path() + "file/VantaLedo/");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("file/VantaLedo/"), std::string::npos) << e.what();
    }
}
