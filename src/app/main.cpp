// VantaLedo entry point: configuration, the startup lists, the login dialog, then the main window
// and the windows that live for the whole session, and the message loop.
#include "program/installation.h"
#include "program/startup.h"
#include "shell/tdm.h"
#include "shell/tf_loading.h"
#include "app/tf_main.h"
#include "shell/ui_errorreport.h"
#include "app/commands/ui_installation.h"
#include "app/commands/ui_upgrade.h"
#include "shell/ui_messageservice.h"
#include "shell/ui_openers.h"
#include "app/registration.h"
#include "shell/ui_skins.h"
#include "shell/ui_translations.h"
#include "base/applog.h"
#include "base/version.h"
#include "app/tf_login.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kHelp =
    "Usage: VantaLedo [--version | --help]\n"
    "\n"
    "The shop's desktop client (Ardun软件.Vanta桌面端). It reads Set.ini and Ledo.db from its\n"
    "program folder: the folder of this program, or, when it was installed from the vantaledo\n"
    "package, $XDG_DATA_HOME/VantaLedo (default ~/.local/share/VantaLedo), which the first start\n"
    "fills with a blank Ledo.db, Set.ini and the report templates. It logs to VantaLedo.log there.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     show this text and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted as well.\n";

// --version and --help answer on the terminal before any window or file is touched.
bool answerCommandLine(int argc, char** argv, int& rc)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("VantaLedo %s\n", vanta::version());
            rc = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            rc = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vanta;
    if (int rc = 0; answerCommandLine(argc, argv, rc))
        return rc;
    Application app(argc, argv);
    // Qt has taken the user's locale; numbers written or read by C routines keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Ardun软件.Vanta桌面端"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ardun软件.Vanta桌面端"));
    applySkin(app, skinNames().front());
    installChineseTranslations(app);

    auto messages = std::make_unique<BoxMessageService>();
    // A package installation works in the user's own folder, made and filled here on first start.
    std::string folder;
    try {
        folder = startup::programFolder();
    } catch (const std::exception& e) {
        messages->error(QString::fromUtf8(e.what()));
        return 1;
    }
    applog::setFile(folder + applog::kFileName, "VantaLedo");
    applog::write(std::string("start: VantaLedo ") + version() + ", program folder " + folder +
                  (startup::isPackageInstallation() ? " (package installation " + startup::executableFolder() + ")" : ""));
    auto tdm = std::make_unique<TDM>(folder, std::move(messages));
    app.setMessageService(&tdm->SM());
    // A missing Set.ini or an unreadable Ledo.db ends the program with its one message. The folder
    // stays locked for the whole run: a second client or `ledo` on it is refused.
    db::ProgramFolderLock folderLock;
    try {
        startup::loadConfiguration(tdm->session, folder);
        folderLock = startup::lockProgramFolder(folder, "VantaLedo");
        tdm->openStartupLists();
    } catch (const std::exception& e) {
        applog::write(std::string("start failed: ") + e.what());
        tdm->SM().error(QString::fromUtf8(e.what()));
        return 1;
    }
    registerChildWindows(*tdm);
    useInstallationCommands(*tdm, startup::isPackageInstallation());
    showUpgradeFailure(*tdm);

    // The login dialog is the only window until it ends; closing it must not end the loop early.
    app.setQuitOnLastWindowClosed(false);
    {
        TF_Login login(*tdm);
        login.exec();
    }
    if (!tdm->session.loginSucceeded) {
        applog::write("end: no login");
        return 0;
    }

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
    applog::write("end");
    return rc;
}
