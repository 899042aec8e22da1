#include "app/commands/ui_maintenance.h"

#include "shell/tdm.h"
#include "shell/tf_loading.h"
#include "shell/ui_draftwatch.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/numbering.h"
#include "documents/saving/savesources.h"
#include "session/maintenancesession.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vanta {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Stops the main window's server timer for a command and starts it again when the command ends,
// also on an error, so its tick cannot interleave with the command's downloads.
class TimerPause {
public:
    explicit TimerPause(QWidget* mainWindow)
        : timer_(mainWindow ? mainWindow->findChild<QTimer*>(QStringLiteral("T_Server")) : nullptr)
    {
        if (timer_) {
            wasActive_ = timer_->isActive();
            timer_->stop();
        }
    }
    ~TimerPause()
    {
        if (timer_ && wasActive_)
            timer_->start();
    }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    QPointer<QTimer> timer_;
    bool wasActive_ = false;
};

maintenance::Environment environment(TDM& tdm)
{
    return maintenance::sessionEnvironment(tdm.session, tdm.IHTTP(), tdm.link(),
                                           [&tdm](db::Connection& conn, maintenance::Lookups which) {
                                               refreshSessionLookups(tdm, conn, which);
                                           });
}

// A download command: online check, confirmation, timer paused and busy window shown while the
// work runs, then the result message. The clean-up runs before an error reaches the message.
void downloadCommand(TDM& tdm, QWidget* mainWindow, const char* question, const char* busyText,
                     std::string (*work)(const maintenance::Environment&))
{
    if (!tdm.session.online())
        return;
    if (!tdm.SM().question(q(question)))
        return;
    std::string text;
    {
        TimerPause pause(mainWindow);
        BusyScope busy(tdm.busy, q(busyText));
        text = work(environment(tdm));
    }
    notifyDraftsChanged(tdm); // the lists show the copies downloaded
    tdm.SM().warning(q(text));
}

// The upload report breaks its lines with "\r\n"; a message box shows "\n".
QString reportText(const std::string& report)
{
    QString t = q(report);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace

void refreshSessionLookups(TDM& tdm, db::Connection& conn, maintenance::Lookups which)
{
    if (which == maintenance::Lookups::All) {
        tdm.openPermissions(conn);
        tdm.refreshStartupLists();
    }
    for (const auto& refresh : tdm.openers.lookupRefreshers)
        if (refresh)
            refresh(tdm, conn, which);
}

void registerMaintenanceCommands(ChildOpeners& openers)
{
    using namespace maintenance;
    openers.commands[QStringLiteral("N_BDSJ")] = [](TDM& tdm, QWidget* w) {
        downloadCommand(tdm, w, kInitQuestion, kInitBusy, &initialiseLocalData);
    };
    openers.commands[QStringLiteral("N_XZSJ")] = [](TDM& tdm, QWidget* w) {
        downloadCommand(tdm, w, kIncrementalQuestion, kIncrementalBusy, &downloadIncrementalData);
    };
    openers.commands[QStringLiteral("N_SPKC")] = [](TDM& tdm, QWidget* w) {
        downloadCommand(tdm, w, kStockQuestion, kStockBusy, &synchroniseStock);
    };
    openers.commands[QStringLiteral("N_KHXX")] = [](TDM& tdm, QWidget* w) {
        downloadCommand(tdm, w, kCustomersQuestion, kCustomersBusy, &synchroniseCustomers);
    };
    openers.commands[QStringLiteral("N_QKDJ")] = [](TDM& tdm, QWidget*) {
        if (!tdm.SM().question(q(kClearQuestion)))
            return;
        {
            auto conn = tdm.openLocal();
            // Sales not yet on the server go only when the user says so a second time.
            if (const int unsent = unsentDrafts(conn); unsent > 0 && !tdm.SM().question(q(clearUnsentQuestion(unsent))))
                return;
            clearLocalDrafts(conn, documents::rememberLocalNumber);
        }
        notifyDraftsChanged(tdm);
        tdm.SM().warning(q(kClearDone));
    };
    openers.commands[QStringLiteral("N_SCDJ")] = [](TDM& tdm, QWidget*) {
        if (!tdm.session.online())
            return;
        if (!tdm.SM().question(q(documents::kUploadQuestion)))
            return;
        tdm.session.uploadReport.clear();
        documents::DocumentUpload upload(
            documents::ledoOpener(tdm.programFolder(), tdm.session.settings.localDbPassword),
            documents::gatewayLink(tdm.IHTTP(), tdm.link()));
        // The lists and editors follow what was uploaded, also when the upload stopped early.
        DraftsChange change;
        try {
            tdm.session.uploadReport = upload.run().report;
        } catch (...) {
            change.renamed = upload.uploaded();
            notifyDraftsChanged(tdm, change);
            throw;
        }
        change.renamed = upload.uploaded();
        notifyDraftsChanged(tdm, change);
        tdm.SM().warning(reportText(tdm.session.uploadReport));
    };
    openers.commands[QStringLiteral("T_Server")] = [](TDM& tdm, QWidget*) {
        if (!tdm.session.online())
            return;
        {
            auto conn = tdm.openLocal();
            environment(tdm).refreshLookups(conn, Lookups::All);
        }
        startSyncProgram(tdm.programFolder(), syncParameterText(syncParametersOf(tdm.session)));
    };
}

} // namespace vanta
