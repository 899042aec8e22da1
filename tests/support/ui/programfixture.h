#pragma once
// A program folder for window tests: the blank Ledo.db of the build and the shipped Set.ini in a
// fresh temporary folder, a data module over it with the scripted message service, and helpers to
// put rows into the local database.
#include "shell/tdm.h"
#include "support/ui/scriptedmessages.h"
#include "support/tempfolder.h"

#include <memory>
#include <string>

namespace vanta::test {

class ProgramFixture {
public:
    ProgramFixture();
    ~ProgramFixture();

    TDM& tdm() { return *tdm_; }
    ScriptedMessages& sm() { return *sm_; }
    TempFolder& folder() { return folder_; }
    db::Connection db() { return tdm_->openLocal(); }

    // Sets the login page address in memory (and derived values), e.g. to a closed port.
    void setAddress(const std::string& address);
    // Writes a key of Set.ini's [系统配置] and reads the configuration again, as at the start.
    void setSetting(const std::string& key, const std::string& value);
    // A staff member with a store (分店ID 1, "城东店"); password is the local value as stored.
    void addStaff(int id, const std::string& login, const std::string& password, bool disabled = false,
                  const std::string& role = "|2|");
    // Grants permission names to role 2.
    void grant(std::initializer_list<const char*> names);
    // Reads the startup lists as the program does at start.
    void loadLists() { tdm_->openStartupLists(); }

private:
    TempFolder folder_;
    ScriptedMessages* sm_;
    std::unique_ptr<TDM> tdm_;
};

// An address whose gateway refuses every connection at once.
std::string unreachableAddress();

} // namespace vanta::test
