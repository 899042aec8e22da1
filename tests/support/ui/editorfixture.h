#pragma once
// A program folder with a blank Ledo.db and a Set.ini, a small shop seeded into it, the data
// module with a scripted message service, and the editors' datasets and pickers started.
#include "shell/tdm.h"
#include "documents/editor/ui_editorwindows.h"
#include "support/ui/scriptedmessages.h"
#include "support/tempfolder.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <string>

namespace vanta::test {

class EditorFixture {
public:
    // setIni: the Set.ini text (UTF-8, written as GBK); empty: a default one.
    explicit EditorFixture(const std::string& setIni = {});
    ~EditorFixture();

    // Runs SQL on the local database (seeding beyond the default shop).
    void exec(const std::string& sql) const;
    db::Value scalar(const std::string& sql, const std::vector<db::Value>& params = {}) const;
    // Opens the editors' datasets and creates the pickers (after any extra seeding). listsLater:
    // the customers and goods come in the background, as in the program.
    void start(bool listsLater = false);

    TempFolder folder;
    ScriptedMessages* messages = nullptr; // owned by tdm
    std::unique_ptr<TDM> tdm;
    std::shared_ptr<EditorWindows> ew;
    QMdiArea area;
};

// The default Set.ini text: salesman 1, keeper 2, goods warehouse 1, default customer 12.
std::string defaultSetIni();

} // namespace vanta::test
