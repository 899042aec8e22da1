// VantaLedo entry point: configuration, the startup lists, the login dialog, then the main window
// and the windows that live for the whole session, and the message loop.
#include "app/startup.h"
#include "app/tdm.h"
#include "app/tf_loading.h"
#include "app/tf_main.h"
#include "app/ui_errorreport.h"
#include "app/ui_messageservice.h"
#include "app/ui_openers.h"
#include "app/ui_skins.h"
#include "app/ui_translations.h"
#include "base/applog.h"
#include "session/tf_login.h"

#include <clocale>
#include <memory>

int main(int argc, char** argv)
{
    using namespace vanta;
    Application app(argc, argv);
    // Qt has taken the user's locale; numbers written or read by C routines keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Ardun软件.Vanta桌面端"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ardun软件.Vanta桌面端"));
    applySkin(app, skinNames().front());
    installChineseTranslations(app);

    const std::string folder = startup::executableFolder();
    applog::setFile(folder + "VantaLedo.log");
    auto tdm = std::make_unique<TDM>(folder, std::make_unique<BoxMessageService>());
    app.setMessageService(&tdm->SM());
    // A missing Set.ini or an unreadable Ledo.db ends the program with its one message. The folder
    // stays locked for the whole run: a second client or `ledo` on it is refused.
    db::ProgramFolderLock folderLock;
    try {
        startup::loadConfiguration(tdm->session, folder);
        folderLock = startup::lockProgramFolder(folder, "VantaLedo");
        tdm->openStartupLists();
    } catch (const std::exception& e) {
        tdm->SM().error(QString::fromUtf8(e.what()));
        return 1;
    }
    registerChildWindows(*tdm);

    // The login dialog is the only window until it ends; closing it must not end the loop early.
    app.setQuitOnLastWindowClosed(false);
    {
        TF_Login login(*tdm);
        login.exec();
    }
    if (!tdm->session.loginSucceeded)
        return 0;

    // The windows that live for the rest of the run, in this order: the main window, the busy
    // window, then whatever the other modules registered (pickers, collection dialog, customer
    // window).
    TF_Main mainWindow(*tdm);
    TF_Loading busy(&mainWindow);
    tdm->busy = &busy;
    for (const auto& create : tdm->openers.sessionWindows)
        create(*tdm, &mainWindow);

    app.setQuitOnLastWindowClosed(true);
    mainWindow.show();
    int rc = app.exec();
    tdm->busy = nullptr;
    return rc;
}
