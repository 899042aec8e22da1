/*
 * The login dialog picks one of two paths by whether the staff list Q_ZY is empty. With no staff
 * yet, firstTimeLogin logs in at the gateway, then runs the first-time download into Ledo.db
 * through LoginDownloadLink behind a TF_Load progress window, and fills the session from its
 * result. Otherwise localLogin checks the user against the local staff table and then tries the
 * gateway, falling back to offline work. Both paths end in loginSucceeded, which marks the session
 * and accepts the dialog; a refusal returns with the dialog still open for another try.
 */
#include "app/tf_login.h"

#include "program/installation.h"
#include "program/startup.h"
#include "shell/tdm.h"
#include "app/tf_set.h"
#include "shell/ui_errorreport.h"
#include "base/applog.h"
#include "server/gatewayreply.h"
#include "sync/tabletransfer.h"
#include "session/desktopshortcut.h"
#include "session/firsttimelogin.h"
#include "session/login.h"
#include "app/tf_load.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace vanta {

namespace {

std::string toStd(const QString& s)
{
    return s.toStdString();
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// The banner of the dialog, drawn rather than shipped as a picture.
QPixmap bannerPixmap(const QString& title)
{
    // Drawn at the dialog's width of 392 and the banner label's height of 96: a gradient, the
    // fixed product line, and the client name as the title below it.
    QPixmap pm(392, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 392, 96);
    g.setColorAt(0, QColor(0x2f, 0x6d, 0xb5));
    g.setColorAt(1, QColor(0x1c, 0x8c, 0x8c));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 10, 392, 50), Qt::AlignCenter, QStringLiteral("Ardun.Vanta"));
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 56, 392, 30), Qt::AlignCenter, title);
    return pm;
}

// What the first-time download needs, served by the data module's gateway client, the table
// transfer and the progress window.
class LoginDownloadLink : public login::FirstTimeLink {
public:
    // Holds references only: the TDM, the progress window and the connection must outlive the
    // link, as they do in firstTimeLogin.
    LoginDownloadLink(TDM& tdm, TF_Load& load, db::Connection& conn)
        : tdm_(tdm), load_(load), conn_(conn),
          transfer_(tdm.IHTTP(), tdm.link(), conn, tdm.programFolder())
    {
    }
    void clearServerCopies() override { transfer_.clearServerCopies(); }
    std::string tableQuery(const std::string& select) override
    {
        return tdm_.IHTTP().tableQuery(tdm_.link().gatewayTarget(), select);
    }
    void downloadBatch(const std::string& table, const std::string& columns, const std::string& condition) override
    {
        transfer_.batch(table, columns, condition);
    }
    void downloadStatement(const std::string& table, const std::string& select) override
    {
        transfer_.statement(table, select);
    }
    void keepAlive() override
    {
        try {
            tdm_.IHTTP().keepAlive(tdm_.link().gatewayTarget());
        } catch (const std::exception&) {
            // The reply does not matter; a gateway that is gone fails the next download.
        }
    }
    void setGauge(int value) override { load_.setGauge(value); }
    void setText(const std::string& text) override { load_.setText(fromStd(text)); }
    // User input is left out, so clicks and keys cannot reach other windows while the download
    // runs; other events, such as paints, still go through.
    void processEvents() override { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    db::Connection& local() override { return conn_; }

private:
    TDM& tdm_;
    TF_Load& load_;
    db::Connection& conn_;
    server::TableTransfer transfer_;
};

} // namespace

TF_Login::TF_Login(TDM& tdm, QWidget* parent) : QDialog(parent), tdm_(tdm)
{
    setObjectName(QStringLiteral("TF_Login"));
    setWindowTitle(fromStd(tdm_.settings().clientName) + QStringLiteral("登录"));
    setFixedSize(392, 273);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Kept for the desktop shortcut made after a first-time login.
    programPath_ = QApplication::applicationFilePath();

    I_Vanta = new QLabel(this);
    I_Vanta->setObjectName(QStringLiteral("I_Vanta"));
    I_Vanta->setPixmap(bannerPixmap(fromStd(tdm_.settings().clientName)));
    I_Vanta->setFixedSize(392, 96);

    L_User = new QLabel(QStringLiteral("用户(&U):"), this);
    L_User->setObjectName(QStringLiteral("L_User"));
    E_User = new QLineEdit(this);
    E_User->setObjectName(QStringLiteral("E_User"));
    E_User->setText(fromStd(tdm_.settings().defaultLoginUser));
    L_User->setBuddy(E_User);

    L_Pass = new QLabel(QStringLiteral("密码(&P):"), this);
    L_Pass->setObjectName(QStringLiteral("L_Pass"));
    E_Pass = new QLineEdit(this);
    E_Pass->setObjectName(QStringLiteral("E_Pass"));
    E_Pass->setEchoMode(QLineEdit::Password);
    L_Pass->setBuddy(E_Pass);

    C_IsWeb = new QCheckBox(QStringLiteral("脱机工作"), this);
    C_IsWeb->setObjectName(QStringLiteral("C_IsWeb"));
    // The offline box starts checked when Set.ini's offline setting counts as yes for
    // Settings::isYes.
    C_IsWeb->setChecked(Settings::isYes(tdm_.settings().offlineWork));

    B_Set = new QPushButton(QStringLiteral("设置(&S)"), this);
    B_Set->setObjectName(QStringLiteral("B_Set"));
    // Neither button becomes the dialog's default, so Enter logs in only where the event filter
    // takes it: in the user and password fields.
    B_Set->setAutoDefault(false);
    B_Login = new QPushButton(QStringLiteral("登录(&L)"), this);
    B_Login->setObjectName(QStringLiteral("B_Login"));
    B_Login->setAutoDefault(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(10);
    outer->addWidget(I_Vanta);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(48, 4, 48, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(L_User, 0, 0);
    grid->addWidget(E_User, 0, 1);
    grid->addWidget(L_Pass, 1, 0);
    grid->addWidget(E_Pass, 1, 1);
    outer->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(48, 0, 48, 0);
    row->addWidget(C_IsWeb);
    row->addStretch();
    row->addWidget(B_Set);
    row->addWidget(B_Login);
    outer->addLayout(row);
    outer->addStretch();

    // The form sees keys before its controls.
    for (QWidget* w : {static_cast<QWidget*>(E_User), static_cast<QWidget*>(E_Pass),
                       static_cast<QWidget*>(C_IsWeb), static_cast<QWidget*>(B_Set),
                       static_cast<QWidget*>(B_Login)})
        w->installEventFilter(this);
    // Text that reaches the field another way (paste, input method) is cleaned as well.
    connect(E_Pass, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only characters below code 160 are kept, so pasting abc中 leaves abc. setText does not
        // emit textEdited, so this does not run again.
        QString kept;
        for (QChar c : text)
            if (c.unicode() < 160)
                kept += c;
        if (kept != text)
            E_Pass->setText(kept);
    });
    connect(B_Login, &QPushButton::clicked, this, [this] { B_LoginClick(); });
    connect(B_Set, &QPushButton::clicked, this, [this] { B_SetClick(); });

    // Centred on the primary screen from the fixed size; without a screen the default position
    // stays.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TF_Login::~TF_Login() = default;

bool TF_Login::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        bool handled = false;
        // Escape anywhere cancels first. Then the password field drops typed characters of code
        // 160 and above, and then Return or Enter in either text field logs in. A key taken by any
        // step goes no further.
        FormKeyDown(ke, handled);
        if (!handled && watched == E_Pass)
            E_PassKeyPress(ke, handled);
        if (!handled && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            (watched == E_User || watched == E_Pass)) {
            B_LoginClick();
            handled = true;
        }
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Login::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    // Keys that reach the dialog itself, outside the filtered controls, still close it on Escape.
    FormKeyDown(event, handled);
    if (!handled)
        QDialog::keyPressEvent(event);
}

void TF_Login::FormKeyDown(QKeyEvent* event, bool& handled)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        handled = true;
    }
}

void TF_Login::E_PassKeyPress(QKeyEvent* event, bool& handled)
{
    const QString text = event->text();
    for (QChar c : text) {
        // One such character in the event's text swallows the whole key press, so it never reaches
        // the field.
        if (c.unicode() >= 160) {
            handled = true;
            return;
        }
    }
}

void TF_Login::B_SetClick()
{
    TF_Set dialog(tdm_, this);
    dialog.exec();
}

void TF_Login::B_LoginClick()
{
    const std::string user = toStd(E_User->text());
    const std::string password = toStd(E_Pass->text());
    runGuarded(tdm_.SM(), [&] {
        // An empty Q_ZY sends the login down the first-time download path. Exceptions from either
        // path go to runGuarded together with the message service.
        if (tdm_.Q_ZY.isEmpty())
            firstTimeLogin(user, password);
        else
            localLogin(user, password);
    });
}

void TF_Login::firstTimeLogin(const std::string& user, const std::string& password)
{
    // Checked before any network use; a refusal that names the user field moves the focus there.
    if (auto refusal = login::firstTimeRefusal(tdm_.settings().loginPageAddress, user)) {
        if (refusal->focus == login::Focus::User)
            E_User->setFocus();
        tdm_.SM().warning(fromStd(refusal->message));
        return;
    }
    Session& s = tdm_.session;
    applog::write("login: first-time login of " + user + " at " + s.gatewayAddress());
    std::string reply;
    try {
        reply = tdm_.IHTTP().login(s.gatewayAddress(), {s.accountSetName, user, password});
    } catch (const server::GatewayError& e) {
        // A server that did not answer: say which address was tried, on the second line.
        if (e.kind() != server::GatewayError::Kind::Connection)
            throw;
        // Only connection failures get the tried address as a second line; other gateway errors
        // are rethrown unchanged.
        throw server::GatewayError(e.kind(), std::string(e.what()) + "\n" + login::triedAddressLine(s.gatewayAddress()));
    }
    s.setSessionParameters(reply);
    // The reply is handed to the session before it is checked. A refusal shows the server's text,
    // goes offline and leaves the dialog open.
    if (server::reply::isLoginRefusal(reply)) {
        applog::write("login refused by the server: " + reply);
        tdm_.SM().warning(fromStd(server::reply::shownText(reply)));
        s.goOffline();
        return;
    }

    // The dialog is hidden while the progress window, which has no parent, shows the download.
    hide();
    TF_Load load;
    load.setText(QStringLiteral("正在初始化..."));
    load.showNow();
    // The login name and password are set in the session before the download starts.
    s.loginName = user;
    s.setPassword(password);
    login::FirstTimeResult result;
    const applog::Timer timer;
    try {
        // The connection lives through the download and the startup list refresh. Both are inside
        // the try, so a failure in either closes the progress window, brings the dialog back and
        // rethrows.
        auto conn = tdm_.openLocal();
        LoginDownloadLink link(tdm_, load, conn);
        result = login::runFirstTimeDownload(link, user, password);
        tdm_.refreshStartupLists();
        applog::write("login: first-time download done in " + timer.elapsed() + ", online");
    } catch (const std::exception& e) {
        applog::write("login: first-time download failed after " + timer.elapsed() + ": " + e.what());
        load.close();
        show();
        throw;
    } catch (...) {
        // The error is shown; the local tables stay as far as they were filled and the dialog
        // comes back so the user can try again.
        load.close();
        show();
        throw;
    }
    load.close();

    s.roleString = result.role.role;
    s.branchStoreId = result.role.storeId;
    s.branchStoreName = result.role.storeName;
    s.businessFilter = result.filters.business;
    s.stockFilter = result.filters.stock;
    s.supplierFilter = result.filters.supplier;
    // Without hideSuppliers the hiding filter keeps whatever it held.
    if (result.hideSuppliers)
        s.supplierHidingFilter = login::SupplierHidingFilter;
    s.userId = result.userId;
    s.userName = result.userName;
    // The dialog is accepted before the shortcut is made, so a shortcut failure, written only as a
    // Qt warning, cannot undo the login.
    loginSucceeded();

    try {
        const Launcher launcher = launcherFor(startup::isPackageInstallation(), toStd(programPath_), startup::executableFolder());
        createDesktopShortcut(desktopFolder(), launcher.program, tdm_.programFolder(), tdm_.settings().clientName,
                              launcher.icon);
    } catch (const std::exception& e) {
        qWarning().noquote() << QString::fromUtf8(e.what());
    }
}

void TF_Login::localLogin(const std::string& user, const std::string& password)
{
    std::optional<login::StaffRow> row;
    login::SharingSwitches switches;
    {
        // The connection closes at the end of this block, before any server round trip.
        auto conn = tdm_.openLocal();
        row = login::findStaff(conn, user);
        switches = login::readSharingSwitches(conn);
    }
    // A refusal moves the focus to the field it names, is logged and shown, and leaves the dialog
    // open.
    if (auto refusal = login::localRefusal(row, password)) {
        applog::write("login refused by the local check: " + user + ": " + refusal->message);
        if (refusal->focus == login::Focus::User)
            E_User->setFocus();
        else if (refusal->focus == login::Focus::Password)
            E_Pass->setFocus();
        tdm_.SM().warning(fromStd(refusal->message));
        return;
    }

    Session& s = tdm_.session;
    s.userId = row->id;
    s.loginName = row->loginName;
    s.setPassword(password);
    s.userName = row->name;
    s.branchStoreId = row->storeId;
    s.roleString = row->role;
    s.branchStoreName = row->storeName;
    auto filters = login::branchFilters(switches, row->storeId, row->headOffice, false);
    s.businessFilter = filters.business;
    s.stockFilter = filters.stock;
    s.supplierFilter = filters.supplier;

    applog::write("login: " + s.loginName + " passed the local check");
    // With offline work chosen, the gateway is not contacted at all.
    if (C_IsWeb->isChecked()) {
        s.goOffline();
        applog::write("login: offline work chosen");
    } else {
        try {
            const std::string reply =
                tdm_.IHTTP().login(s.gatewayAddress(), {s.accountSetName, s.loginName, password});
            // A server refusal after a passed local check still logs in, offline, with the
            // server's text shown.
            if (server::reply::isLoginRefusal(reply)) {
                applog::write("login: the server refused, offline work: " + reply);
                tdm_.SM().warning(fromStd(server::reply::shownText(reply)));
                s.goOffline();
            } else {
                s.setSessionParameters(reply);
                applog::write("login: online");
                // A stored password that is not yet a hash is replaced only after the server has
                // accepted the password, through a fresh connection.
                if (!login::isPasswordHash(row->password)) {
                    auto conn = tdm_.openLocal();
                    login::replaceLegacyPassword(conn, row->id, password);
                }
            }
        } catch (const server::GatewayError& e) {
            // A gateway failure also ends in offline work; other exceptions skip loginSucceeded
            // and go to runGuarded.
            applog::write(std::string("login: no connection, offline work: ") + e.what());
            s.goOffline();
            tdm_.SM().warning(fromStd(login::offlineAfterFailedLogin(e, s.gatewayAddress())));
        }
    }
    loginSucceeded();
}

void TF_Login::loginSucceeded()
{
    // main checks this flag after exec to decide whether the main window opens.
    tdm_.session.loginSucceeded = true;
    accept();
}

} // namespace vanta
