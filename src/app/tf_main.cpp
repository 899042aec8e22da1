/*
 * Main window of the desktop client: a tabbed MDI area with a menu bar, a tool bar and a status
 * bar, whose commands open child windows through the factories in the TDM's openers or run named
 * commands from openers.commands. The constructor builds the widgets, then FormCreate reads the
 * settings, loads the permissions, filters the warehouse list and starts the keep-alive worker,
 * and setOnlineControls brings every online-only control, the sync timer and the worker into line
 * with the session. Window commands pass through runWindowCommand, which tags the sub-window they
 * open with the handler's tool button so that showActiveButton can check it. Registry tags keep
 * one BillLocal window and one POS window, and keep the POS window and the sales editor apart.
 */
#include "app/tf_main.h"

#include "shell/tdm.h"
#include "app/tf_set.h"
#include "shell/ui_errorreport.h"
#include "shell/ui_skins.h"
#include "base/version.h"
#include "server/keepaliveworker.h"
#include "server/serverconnection.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace vanta {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A tool bar glyph: a rounded tile in the group's colour carrying a short mark.
QIcon glyph(const QString& mark, const QColor& colour)
{
    // A 48×48 transparent pixmap; the 40×40 tile at offset 4 leaves a 4 px margin, and the pixels
    // outside the rounded corners stay transparent.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 40, 40), 9, 9);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // Marks of more than one character, such as "POS", get 15 px so they fit the 40 px tile; a
    // single character gets 24 px.
    f.setPixelSize(mark.size() > 1 ? 15 : 24);
    p.setFont(f);
    p.drawText(QRect(4, 4, 40, 40), Qt::AlignCenter, mark);
    return QIcon(pm);
}

} // namespace

// The order of steps matters: MDI must exist before buildToolBar connects to its
// subWindowActivated signal, and SL_Name and the status panels must exist before FormCreate writes
// into them.
TF_Main::TF_Main(TDM& tdm, QWidget* parent) : QMainWindow(parent), tdm_(tdm)
{
    setObjectName(QStringLiteral("TF_Main"));
    // Closing the main window does not delete it; its owner keeps it alive.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(800, 540);

    MDI = new QMdiArea(this);
    MDI->setObjectName(QStringLiteral("MDI"));
    MDI->setViewMode(QMdiArea::TabbedView);
    MDI->setTabsClosable(true);
    MDI->setTabsMovable(true);
    MDI->setDocumentMode(true);
    // Names the tab bar that the tabbed view creates inside the MDI area; if none is found, the
    // step is skipped.
    if (auto* bar = MDI->findChild<QTabBar*>())
        bar->setObjectName(QStringLiteral("SMDITB"));
    setCentralWidget(MDI);

    T_Server = new QTimer(this);
    T_Server->setObjectName(QStringLiteral("T_Server"));
    // 600000 ms is ten minutes; FormCreate replaces this with the interval from the settings.
    T_Server->setInterval(600000);
    connect(T_Server, &QTimer::timeout, this, [this] { T_ServerTimer(); });
    T_GetQQ = new QTimer(this);
    T_GetQQ->setObjectName(QStringLiteral("T_GetQQ"));
    // 4000 ms, so the QQ command runs every four seconds while this timer is active.
    T_GetQQ->setInterval(4000);
    connect(T_GetQQ, &QTimer::timeout, this, [this] { T_GetQQTimer(); });

    buildMenu();
    buildToolBar();
    buildStatusBar();
    FormCreate();
    // An automatic switch to offline work (a failed request anywhere) shows at once: the status
    // reads offline and the online-only commands are disabled. Queued, as it may come from inside
    // a command.
    tdm_.session.setOfflineListener([this] {
        // The queued call reads online() only when the event loop runs it, so it shows the state
        // the session is in at that moment.
        QMetaObject::invokeMethod(this, [this] { setOnlineControls(tdm_.session.online()); }, Qt::QueuedConnection);
    });
}

TF_Main::~TF_Main()
{
    // Clears the listener so the session no longer calls into this window; queued calls still
    // pending are dropped together with their context object, this.
    tdm_.session.setOfflineListener({});
}

void TF_Main::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto menu = [&](const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Menu items with a handler run it through runWindowCommand, the same path as the tool
    // buttons, so a window opened from the menu also gets its button tag.
    auto item = [&](QMenu* m, const char* name, const QString& caption, void (TF_Main::*handler)() = nullptr) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { runWindowCommand(handler); });
        return a;
    };
    // A command runs the entry of openers.commands whose key is the item's object name, so
    // renaming an item breaks its command.
    auto command = [&](QMenu* m, const char* name, const QString& caption) {
        QAction* a = item(m, name, caption);
        const QString key = QString::fromLatin1(name);
        connect(a, &QAction::triggered, this, [this, key] { runCommand(key); });
        return a;
    };
    auto separator = [&](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    N_YWLR = menu("N_YWLR", QStringLiteral("业务录入"));
    N_BDDJ = item(N_YWLR, "N_BDDJ", QStringLiteral("本地单据"), &TF_Main::SB_BillLocalClick);
    N_JYLC = item(N_YWLR, "N_JYLC", QStringLiteral("经营历程"), &TF_Main::SB_BillIndexClick);
    N1 = separator(N_YWLR, "N1");
    N_JHD = item(N_YWLR, "N_JHD", QStringLiteral("进货单"), &TF_Main::SB_PurClick);
    N_JTD = item(N_YWLR, "N_JTD", QStringLiteral("进货退货单"), &TF_Main::N_JTDClick);
    N2 = separator(N_YWLR, "N2");
    N_XSD = item(N_YWLR, "N_XSD", QStringLiteral("销售单"), &TF_Main::SB_SalesClick);
    N_POS = item(N_YWLR, "N_POS", QStringLiteral("POS销售单"), &TF_Main::N_POSClick);
    N_XTD = item(N_YWLR, "N_XTD", QStringLiteral("销售退货单"), &TF_Main::N_XTDClick);
    N_JBJS = command(N_YWLR, "N_JBJS", QStringLiteral("交班结算"));
    N6 = separator(N_YWLR, "N6");
    N_Put = item(N_YWLR, "N_Put", QStringLiteral("摆货单"));
    // Has neither a handler nor a command, so it stays hidden.
    N_Put->setVisible(false);

    N_CWLR = menu("N_CWLR", QStringLiteral("财务录入"));
    N_SKD = item(N_CWLR, "N_SKD", QStringLiteral("收款单"), &TF_Main::SB_InfundClick);
    N_FKD = item(N_CWLR, "N_FKD", QStringLiteral("付款单"), &TF_Main::SB_PaymentClick);

    N_CZ = menu("N_CZ", QStringLiteral("查账"));
    N_KC = item(N_CZ, "N_KC", QStringLiteral("库存查询"), &TF_Main::SB_StocksClick);

    N_XTWH = menu("N_XTWH", QStringLiteral("系统维护"));
    N_FWQ = item(N_XTWH, "N_FWQ", QStringLiteral("连接服务器"), &TF_Main::N_FWQClick);
    N3 = separator(N_XTWH, "N3");
    N_SPLR = item(N_XTWH, "N_SPLR", QStringLiteral("在线录入商品"));
    N_SPLR->setVisible(false);
    // setOnlineControls enables this item while online, but it stays hidden.
    N_SPLR->setEnabled(false);
    N_SCDJ = command(N_XTWH, "N_SCDJ", QStringLiteral("上传本地单据"));
    // The online-only items start disabled; setOnlineControls enables them only while the session
    // is online.
    N_SCDJ->setEnabled(false);
    N_QKDJ = command(N_XTWH, "N_QKDJ", QStringLiteral("清空本地单据"));
    N_XZSJ = command(N_XTWH, "N_XZSJ", QStringLiteral("下载增量数据"));
    N_XZSJ->setEnabled(false);
    N4 = separator(N_XTWH, "N4");
    N_BDSJ = command(N_XTWH, "N_BDSJ", QStringLiteral("初始化本地数据"));
    N_BDSJ->setEnabled(false);
    N_SPKC = command(N_XTWH, "N_SPKC", QStringLiteral("同步商品库存"));
    N_SPKC->setEnabled(false);
    N_KHXX = command(N_XTWH, "N_KHXX", QStringLiteral("同步客户信息"));
    N_KHXX->setEnabled(false);
    N5 = separator(N_XTWH, "N5");
    N_QQ = item(N_XTWH, "N_QQ", QStringLiteral("启用QQ弹屏"), &TF_Main::N_QQClick);
    N_Barcode = item(N_XTWH, "N_Barcode", QStringLiteral("启用云商品库"));
    N_Barcode->setVisible(false);
    N7 = separator(N_XTWH, "N7");
    N_Set = item(N_XTWH, "N_Set", QStringLiteral("系统设置"), &TF_Main::SB_SetClick);
    N_Change = item(N_XTWH, "N_Change", QStringLiteral("更改外观"), &TF_Main::N_ChangeClick);
    N_Update = command(N_XTWH, "N_Update", QStringLiteral("软件升级"));
    N_Exit = item(N_XTWH, "N_Exit", QStringLiteral("退出系统"), &TF_Main::SB_ExitClick);

    // N9, N10 and N12 run by name through openers.commands; N9 is also run by SB_Web.
    N8 = menu("N8", QStringLiteral("Ardun.Vanta"));
    N9 = command(N8, "N9", QStringLiteral("在线打开软件"));
    N10 = command(N8, "N10", QStringLiteral("新一代管理利器"));
    N11 = separator(N8, "N11");
    N12 = command(N8, "N12", QStringLiteral("桌面端帮助"));
    N_About = item(N8, "N_About", QStringLiteral("关于"), &TF_Main::N_AboutClick);
}

void TF_Main::buildToolBar()
{
    STB = addToolBar(QStringLiteral("STB"));
    STB->setObjectName(QStringLiteral("STB"));
    STB->setMovable(false);
    STB->setFloatable(false);
    STB->setIconSize(QSize(24, 24));
    STB->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    // A widget added to a tool bar is shown or hidden through the QAction returned by addWidget,
    // so placed passes that action back to the caller.
    auto button = [&](const char* name, const QString& caption, const QString& mark, const QColor& colour,
                      void (TF_Main::*handler)(), QAction** placed = nullptr) {
        auto* b = new QToolButton(STB);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(glyph(mark, colour));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedSize(56, 48);
        b->setAutoRaise(true);
        if (handler) {
            // handlerButtons_ maps each handler to its button; runWindowCommand looks up this pair
            // to tag the window the handler opens.
            handlerButtons_.emplace_back(handler, b);
            connect(b, &QToolButton::clicked, this, [this, handler] { runWindowCommand(handler); });
        }
        QAction* a = STB->addWidget(b);
        if (placed)
            *placed = a;
        return b;
    };
    const QColor lists(0x3a, 0x6e, 0xa5), docs(0x2e, 0x8b, 0x57), money(0x8a, 0x6d, 0x3b), query(0x6a, 0x4c, 0x9c),
        system(0x60, 0x66, 0x70);

    SB_BillLocal = button("SB_BillLocal", QStringLiteral("本地单据"), QStringLiteral("本"), lists, &TF_Main::SB_BillLocalClick);
    SB_BillIndex = button("SB_BillIndex", QStringLiteral("经营历程"), QStringLiteral("历"), lists, &TF_Main::SB_BillIndexClick);
    STB->addSeparator();
    SB_Pur = button("SB_Pur", QStringLiteral("进货单"), QStringLiteral("进"), docs, &TF_Main::SB_PurClick);
    SB_Sales = button("SB_Sales", QStringLiteral("销售单"), QStringLiteral("销"), docs, &TF_Main::SB_SalesClick);
    SB_POS = button("SB_POS", QStringLiteral("POS销售"), QStringLiteral("POS"), docs, &TF_Main::N_POSClick);
    SB_SalesReturn = button("SB_SalesReturn", QStringLiteral("销售退货"), QStringLiteral("返"), docs, &TF_Main::N_XTDClick);
    STB->addSeparator();
    SB_Infund = button("SB_Infund", QStringLiteral("收款单"), QStringLiteral("收"), money, &TF_Main::SB_InfundClick);
    SB_Payment = button("SB_Payment", QStringLiteral("付款单"), QStringLiteral("付"), money, &TF_Main::SB_PaymentClick);
    STB->addSeparator();
    SB_Stocks = button("SB_Stocks", QStringLiteral("库存查询"), QStringLiteral("库"), query, &TF_Main::SB_StocksClick);
    STB->addSeparator();
    // Has no handler and its action is hidden, so it stays invisible even when setOnlineControls
    // enables it while online.
    SB_Goods = button("SB_Goods", QStringLiteral("商品录入"), QStringLiteral("商"), system, nullptr, &goodsAction_);
    SB_Goods->setEnabled(false);
    goodsAction_->setVisible(false);
    SB_Set = button("SB_Set", QStringLiteral("系统设置"), QStringLiteral("设"), system, &TF_Main::SB_SetClick);
    SB_Exit = button("SB_Exit", QStringLiteral("退出系统"), QStringLiteral("退"), QColor(0xb0, 0x3a, 0x2e), &TF_Main::SB_ExitClick);
    SB_Web = button("SB_Web", QStringLiteral("Vanta"), QStringLiteral("V"), lists, nullptr, &webAction_);
    // Runs N9 directly instead of through runWindowCommand, so the window it opens, if any, gets
    // no button tag.
    connect(SB_Web, &QToolButton::clicked, this, [this] { runCommand(QStringLiteral("N9")); });
    webAction_->setVisible(false);
    // The buttons of child windows show which of them is active.
    for (QToolButton* b : {SB_BillLocal, SB_BillIndex, SB_Pur, SB_Sales, SB_POS, SB_SalesReturn, SB_Infund, SB_Payment,
                           SB_Stocks})
        b->setCheckable(true);
    // Switching tabs re-checks the matching tool button.
    connect(MDI, &QMdiArea::subWindowActivated, this, [this] { showActiveButton(); });

    SL_Name = new QLabel(STB);
    SL_Name->setObjectName(QStringLiteral("SL_Name"));
    // The expanding policy pushes the right-aligned client name to the far end of the tool bar;
    // the action hidden below keeps the name hidden until the session is online.
    SL_Name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    SL_Name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SL_Name->setContentsMargins(0, 0, 16, 0);
    QFont f = SL_Name->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    SL_Name->setFont(f);
    nameAction_ = STB->addWidget(SL_Name);
    nameAction_->setVisible(false);
}

void TF_Main::buildStatusBar()
{
    QStatusBar* ssb = statusBar();
    ssb->setObjectName(QStringLiteral("SSB"));
    // Each panel is a sunken label, added left to right in the order the calls are made.
    auto panel = [&](const char* name, const QString& text, int width) {
        auto* l = new QLabel(text, ssb);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setMinimumWidth(width);
        ssb->addWidget(l);
        return l;
    };
    SP_Date = panel("SP_Date", QStringLiteral(" 当前日期"), 240);
    SP_Data = panel("SP_Data", QStringLiteral(" 当前账套"), 120);
    SP_User = panel("SP_User", QStringLiteral(" 当前用户"), 160);
    SP_State = panel("SP_State", QStringLiteral(" 脱机状态"), 120);
}

void TF_Main::FormCreate()
{
    const Settings& st = tdm_.settings();
    // Fills the primary screen's available area; without a primary screen the geometry is left
    // unchanged.
    if (QScreen* screen = QApplication::primaryScreen())
        setGeometry(screen->availableGeometry());

    setWindowTitle(q(st.clientName) + QStringLiteral(" (20140802)"));
    SL_Name->setText(q(st.clientName));

    const QDate today = QDate::currentDate();
    // Date in the pattern yyyy年MM月dd日 followed by the short Chinese weekday name for dayOfWeek (1
    // is Monday, 7 is Sunday).
    SP_Date->setText(QStringLiteral(" 当前日期: ") + today.toString(QStringLiteral("yyyy年MM月dd日 ")) +
                     QLocale(QLocale::Chinese, QLocale::China).dayName(today.dayOfWeek(), QLocale::ShortFormat));
    SP_Data->setText(QStringLiteral(" 当前账套: ") + q(tdm_.session.accountSetName));
    SP_User->setText(QStringLiteral(" 当前用户: ") + q(tdm_.session.userName));

    // Clears the tags left from earlier use, so the checks on "BillLocal", "POS" and "SO" start
    // empty.
    tdm_.registry().clear();
    T_Server->setInterval(syncTimerIntervalMs(st.syncIntervalMinutes));

    const bool online = tdm_.session.online();
    // A yes setting starts the QQ poll at once, and the menu caption then offers to turn it off;
    // N_QQClick decides from isActive(), not from the caption.
    if (Settings::isYes(st.qqPopup)) {
        T_GetQQ->start();
        N_QQ->setText(QStringLiteral("关闭QQ弹屏"));
    }
    if (Settings::isYes(st.cloudGoods))
        N_Barcode->setText(QStringLiteral("关闭云商品库"));

    // The session's lists: permissions of the user's roles; warehouses of the user's store and
    // the pseudo-warehouse "所有仓库".
    runGuarded(tdm_.SM(), [this] {
        auto conn = tdm_.openLocal();
        tdm_.openPermissions(conn);
    });
    // atoll gives 0 for empty or non-numeric text; the filter then keeps the warehouses with 分店ID
    // 0 and the row whose ID is 0.
    const std::int64_t storeId = std::atoll(tdm_.session.branchStoreId.c_str());
    // The filter is set only on an active Q_CK; an inactive one is left unfiltered.
    if (tdm_.Q_CK.active())
        tdm_.Q_CK.setFilter([storeId](const db::RowView& r) {
            return r.asInt("分店ID") == storeId || r.asInt("ID") == 0;
        });

    // The worker must exist before the next line, which pauses or resumes it to match the session;
    // setOnlineControls skips the worker while worker_ is null.
    worker_ = std::make_unique<server::KeepAliveWorker>(tdm_.link(), !online, std::chrono::seconds(10),
                                                        tdm_.gatewayOptions());
    setOnlineControls(online);
}

// Keeps the status text, the client name, the N_FWQ caption, the online-only commands, the sync
// timer and the worker in step; N_FWQClick reads its caption to choose between connecting and
// disconnecting.
void TF_Main::setOnlineControls(bool online)
{
    SP_State->setText(online ? QStringLiteral(" 在线状态") : QStringLiteral(" 脱机状态"));
    nameAction_->setVisible(online);
    SL_Name->setVisible(online);
    N_FWQ->setText(online ? QStringLiteral("断开服务器") : QStringLiteral("连接服务器"));
    SB_Goods->setEnabled(online);
    for (QAction* a : {N_SPLR, N_SCDJ, N_XZSJ, N_BDSJ, N_SPKC, N_KHXX})
        a->setEnabled(online);
    if (online)
        T_Server->start();
    else
        T_Server->stop();
    if (worker_) {
        if (online)
            worker_->resume();
        else
            worker_->pause();
    }
}

void TF_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // shown_ limits FormShow to the first showing; a zero-delay single shot runs it after the show
    // event has been handled, so the POS window opens in an MDI area that is already visible.
    if (!shown_) {
        shown_ = true;
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

void TF_Main::FormShow()
{
    // Goes through runWindowCommand so the POS tab gets SB_POS's tag, as N_POSClick is that
    // button's handler.
    runWindowCommand(&TF_Main::N_POSClick);
}

void TF_Main::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TF_Main::FormClose()
{
    // Answering No cancels the close before any sub-window is touched.
    if (!tdm_.SM().question(QStringLiteral("是否要退出系统？")))
        return false;
    // Each child may ask its own question and refuse to close.
    MDI->closeAllSubWindows();
    // A window that kept its document (its own question answered No) keeps the program running.
    const auto open = MDI->subWindowList();
    // Any sub-window still visible cancels the exit; the datasets and the worker then stay as they
    // are.
    if (std::any_of(open.begin(), open.end(), [](const QMdiSubWindow* w) { return !w->isHidden(); }))
        return false;
    // Closes the session's datasets and pauses the worker only once every child window is gone.
    tdm_.Q_QX.close();
    tdm_.Q_ZY.close();
    tdm_.Q_ZH.close();
    tdm_.Q_CK.close();
    if (worker_)
        worker_->pause();
    return true;
}

// name is the permission row checked by permitted(); a refusal shows a warning and returns false.
bool TF_Main::checkPermission(const char* name)
{
    if (tdm_.permitted(name))
        return true;
    tdm_.SM().warning(QStringLiteral("您没有权限执行此功能。"));
    return false;
}

void TF_Main::N_AboutClick()
{
    tdm_.SM().information(QStringLiteral("Ardun软件.Vanta桌面端\n版本 ") + QString::fromLatin1(version()));
}

void TF_Main::runCommand(const QString& name)
{
    // An unknown name or an empty function does nothing, with no message.
    auto it = tdm_.openers.commands.find(name);
    if (it != tdm_.openers.commands.end() && it->second)
        runGuarded(tdm_.SM(), [&] { it->second(tdm_, this); });
}

// Returns false only for null, which tells the caller to create the window; a widget outside the
// MDI area is shown and raised instead of activated.
bool TF_Main::bringForward(QWidget* child)
{
    if (!child)
        return false;
    for (QMdiSubWindow* sub : MDI->subWindowList()) {
        if (sub->widget() == child) {
            MDI->setActiveSubWindow(sub);
            return true;
        }
    }
    child->show();
    child->raise();
    return true;
}

void TF_Main::addChild(QWidget* child)
{
    // Both the child and its sub-window delete themselves on close; the destroyed handlers below
    // depend on this.
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = MDI->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    MDI->setActiveSubWindow(sub);
}

namespace {
// Name of a dynamic property on a sub-window holding a pointer to the tool button that opened it.
constexpr const char* kToolButton = "vantaToolButton"; // a child window's tool button
}

// Takes a snapshot of the sub-windows and the active one, then runs the handler. A sub-window
// missing from the snapshot is taken as the one opened; else, if another window became active
// (bringForward), that one. The window is tagged with the button registered for the same handler,
// so the menu item 销售单 tags its window with SB_Sales. N_JTDClick has no button, so its window
// stays untagged and no button gets checked.
void TF_Main::runWindowCommand(Handler handler)
{
    const QList<QMdiSubWindow*> before = MDI->subWindowList();
    QMdiSubWindow* wasActive = MDI->activeSubWindow();
    runGuarded(tdm_.SM(), [&] { (this->*handler)(); });
    QMdiSubWindow* shown = nullptr;
    for (QMdiSubWindow* sub : MDI->subWindowList())
        if (!before.contains(sub))
            shown = sub;
    if (!shown && MDI->activeSubWindow() != wasActive)
        shown = MDI->activeSubWindow();
    if (shown) {
        for (const auto& [h, button] : handlerButtons_)
            if (h == handler)
                shown->setProperty(kToolButton, QVariant::fromValue(static_cast<QObject*>(button)));
    }
    showActiveButton();
}

// Checks only the button whose pointer is stored on the active sub-window; with no active window
// or no tag, every checkable button is unchecked.
void TF_Main::showActiveButton()
{
    QMdiSubWindow* active = MDI->activeSubWindow();
    const QObject* mine = active ? active->property(kToolButton).value<QObject*>() : nullptr;
    const QPoint cursor = QCursor::pos();
    for (QToolButton* b : STB->findChildren<QToolButton*>()) {
        if (b->isCheckable())
            b->setChecked(b == mine);
        // A modal box opened from a button takes the mouse's leaving with it: the button kept its
        // hover look after the box closed, and so did the next one.
        if (b->testAttribute(Qt::WA_UnderMouse) && !b->rect().contains(b->mapFromGlobal(cursor))) {
            // Clearing the attribute and repainting drops the stale hover look.
            b->setAttribute(Qt::WA_UnderMouse, false);
            b->update();
        }
    }
}

// Returns nullptr for an empty factory or when the factory makes no widget; only a real widget is
// added as a tab.
QWidget* TF_Main::createChild(const std::function<QWidget*(TDM&)>& factory)
{
    if (!factory)
        return nullptr;
    QWidget* child = factory(tdm_);
    if (child)
        addChild(child);
    return child;
}

void TF_Main::SB_BillLocalClick()
{
    // The tag and the pointer are checked together; without the tag a new window is created.
    if (tdm_.registry().contains("BillLocal") && bringForward(billLocal_))
        return;
    QWidget* child = createChild(tdm_.openers.billLocal);
    if (!child)
        return;
    // The stored pointer lets a later click bring this window forward instead of opening a second
    // one.
    billLocal_ = child;
    tdm_.registry().add("BillLocal");
    // The tag goes when the window goes, also when the window forgot to remove it.
    connect(child, &QObject::destroyed, this, [this] {
        if (tdm_.registry().contains("BillLocal"))
            tdm_.registry().remove("BillLocal");
    });
}

void TF_Main::SB_BillIndexClick()
{
    // Unlike BillLocal and POS, this window keeps no registry tag; only the stored pointer decides
    // whether it is brought forward.
    if (bringForward(billIndex_))
        return;
    billIndex_ = createChild(tdm_.openers.billIndex);
}

void TF_Main::SB_StocksClick()
{
    // The permission is checked before the open window is brought forward, so a user without it
    // cannot reach one that is already open.
    if (!checkPermission("库存查询"))
        return;
    if (bringForward(stocks_))
        return;
    stocks_ = createChild(tdm_.openers.stocks);
}

void TF_Main::SB_PurClick()
{
    if (!checkPermission("进货单"))
        return;
    // Opening and placing the editor is left to openers.editor, which gets the MDI area, a code
    // and a caption; an empty opener does nothing.
    if (tdm_.openers.editor)
        tdm_.openers.editor(tdm_, *MDI, QStringLiteral("IO"), QStringLiteral("进货单"));
}

void TF_Main::SB_SalesClick()
{
    if (!checkPermission("销售单"))
        return;
    // The sales editor and the POS window exclude each other: this checks the "POS" tag, and
    // N_POSClick checks "SO".
    if (tdm_.registry().contains("POS")) {
        tdm_.SM().warning(QStringLiteral("请先退出POS销售单。"));
        return;
    }
    if (tdm_.openers.editor)
        tdm_.openers.editor(tdm_, *MDI, QStringLiteral("SO"), QStringLiteral("销售单"));
}

// Returns are guarded by their own permission rows, as purchases and sales are by theirs. Their
// editors use their own line datasets, so neither excludes the POS window or the sales editor.
void TF_Main::N_JTDClick()
{
    if (!checkPermission("进货退货单"))
        return;
    if (tdm_.openers.editor)
        tdm_.openers.editor(tdm_, *MDI, QStringLiteral("IB"), QStringLiteral("进货退货单"));
}

void TF_Main::N_XTDClick()
{
    if (!checkPermission("销售退货单"))
        return;
    if (tdm_.openers.editor)
        tdm_.openers.editor(tdm_, *MDI, QStringLiteral("SB"), QStringLiteral("销售退货单"));
}

void TF_Main::SB_InfundClick()
{
    if (!checkPermission("收款单"))
        return;
    // Receipts and payments share the money editor opener, told apart by code and caption.
    if (tdm_.openers.moneyEditor)
        tdm_.openers.moneyEditor(tdm_, *MDI, QStringLiteral("SK"), QStringLiteral("收款单"));
}

void TF_Main::SB_PaymentClick()
{
    if (!checkPermission("付款单"))
        return;
    if (tdm_.openers.moneyEditor)
        tdm_.openers.moneyEditor(tdm_, *MDI, QStringLiteral("FK"), QStringLiteral("付款单"));
}

void TF_Main::N_POSClick()
{
    // POS sales are guarded by the same permission row as the sales editor.
    if (!checkPermission("销售单"))
        return;
    if (tdm_.registry().contains("SO")) {
        tdm_.SM().warning(QStringLiteral("请先退出销售单。"));
        return;
    }
    if (tdm_.registry().contains("POS") && bringForward(pos_))
        return;
    QWidget* child = createChild(tdm_.openers.pos);
    if (!child)
        return;
    pos_ = child;
    // The tag blocks the sales editor while the POS window exists; the destroyed handler removes
    // it.
    tdm_.registry().add("POS");
    connect(child, &QObject::destroyed, this, [this] {
        if (tdm_.registry().contains("POS"))
            tdm_.registry().remove("POS");
    });
}

void TF_Main::SB_SetClick()
{
    // Modal; its result is not used here.
    TF_Set dialog(tdm_, this);
    dialog.exec();
}

void TF_Main::N_ChangeClick()
{
    SkinDialog dialog(currentSkin(), this);
    // The skin is applied to the whole application only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        applySkin(*qApp, dialog.chosen());
}

void TF_Main::N_FWQClick()
{
    Session& s = tdm_.session;
    // The caption, kept by setOnlineControls, decides the direction: anything other than 连接服务器
    // means the session is online and this click disconnects.
    if (N_FWQ->text() != QStringLiteral("连接服务器")) {
        std::string message = server::disconnectFromServer(tdm_.link(), worker_.get());
        // Disconnecting always ends in offline controls, whatever message comes back.
        setOnlineControls(false);
        tdm_.SM().warning(q(message));
        return;
    }
    // Reconnects with the session's account set, login name and password, handing over the worker.
    auto result = server::connectToServer(tdm_.IHTTP(), tdm_.link(), {s.accountSetName, s.loginName, s.password()},
                                          worker_.get());
    if (!result.online()) {
        // The command only runs while the controls show offline; they stay so.
        setOnlineControls(false);
        tdm_.SM().warning(q(result.message));
        return;
    }
    setOnlineControls(true);
    // Success is reported with the same warning box as failure.
    tdm_.SM().warning(q(result.message));
}

void TF_Main::N_QQClick()
{
    // Toggles from the timer's actual state and updates the caption to offer the opposite action.
    if (T_GetQQ->isActive()) {
        T_GetQQ->stop();
        N_QQ->setText(QStringLiteral("启用QQ弹屏"));
    } else {
        T_GetQQ->start();
        N_QQ->setText(QStringLiteral("关闭QQ弹屏"));
    }
}

// Ticks at the interval from the settings while online; setOnlineControls stops the timer when the
// session goes offline.
void TF_Main::T_ServerTimer()
{
    // A tick after an automatic fallback finds the session offline and does nothing.
    if (tdm_.session.online())
        runCommand(QStringLiteral("T_Server"));
}

void TF_Main::T_GetQQTimer()
{
    // Runs every four seconds while the poll is on; with no "T_GetQQ" command the tick does
    // nothing.
    runCommand(QStringLiteral("T_GetQQ"));
}

} // namespace vanta
