// Opening the cash drawer: the bytes written to the port and the failure message.
#include "base/error.h"
#include "documents/pos/cashdrawer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vanta;

namespace {

// Each run uses its own folder, named after the process id; the port is a plain file LPT1 in it,
// and TearDown deletes the folder.
class CashDrawer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vanta_drawer_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        port_ = (dir_ / "LPT1").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string written() const
    {
        std::ifstream in(port_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::string port_;
};

} // namespace

TEST_F(CashDrawer, WritesTheCommandBytesOnlyReplacingWhatThePortHeld)
{
    struct Case { const char* command; std::string bytes; };
    // "0" and "1" stand for fixed five-byte commands; any other text, "00" included, is written as
    // its GBK bytes.
    const Case cases[] = {
        {"0", std::string("\x1B\x70\x00\x3C\xFF", 5)},
        {"1", std::string("\x1B\x70\x00\x64\x64", 5)},
        {"ABC", "ABC"},
        {"开钱箱", std::string("\xBF\xAA\xC7\xAE\xCF\xE4")}, // GBK bytes
        {"00", "00"},                                        // only exactly "0" is built in
    };
    for (const auto& c : cases) {
        // The port first holds longer text, so an exact match shows that the old content is cut
        // off and not merely overwritten at the start.
        std::ofstream(port_, std::ios::binary) << "an older and much longer content\r\n";
        openCashDrawer(port_, c.command);
        EXPECT_EQ(written(), c.bytes) << "command " << c.command;
    }
    fs::remove(port_);
    // With the port file gone, the write creates it and leaves the five bytes of "0".
    openCashDrawer(port_, "0"); // created when missing
    EXPECT_EQ(written().size(), 5u);
}

TEST_F(CashDrawer, EmptyPortDoesNothing)
{
    // An empty port returns without error and writes nothing, even for a command that has no GBK
    // form.
    EXPECT_NO_THROW(openCashDrawer("", "0"));
    EXPECT_NO_THROW(openCashDrawer("", "\xF0\x9F\x98\x80"));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(CashDrawer, FailuresGiveTheDrawerMessage)
{
    const std::string message = "钱箱打开失败！请查看钱箱端口、指令。";
    // Three failing ports: a missing parent folder, a folder, and /dev/full, where writes fail for
    // lack of space; each must throw Error with the same message.
    const std::string ports[] = {
        (dir_ / "no_such_folder" / "COM9").string(), // cannot be opened
        dir_.string(),                               // a folder is no port
        "/dev/full",                                 // the write fails
    };
    for (const auto& port : ports) {
        try {
            openCashDrawer(port, "0");
            ADD_FAILURE() << "no error for " << port;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), message) << port;
        }
    }
    // A command with no GBK form cannot be sent either.
    try {
        // A command that cannot be put into GBK fails with the same message, though the port
        // itself could be written.
        openCashDrawer(port_, "\xF0\x9F\x98\x80");
        ADD_FAILURE() << "no error for an emoji command";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), message);
    }
}
