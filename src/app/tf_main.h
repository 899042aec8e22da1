#pragma once
// The main window: an MDI frame with tabs, the menu, the tool bar and the status bar. It routes
// every command to the window that serves it after the permission checks, keeps the window
// registry, switches the online controls, runs the two timers and the keep-alive worker, and asks
// before the program ends.
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace vanta {

class TDM;
namespace server {
class KeepAliveWorker;
}

class TF_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TF_Main(TDM& tdm, QWidget* parent = nullptr);
    ~TF_Main() override;

    QMdiArea* mdiArea() const { return MDI; }
    // Adds a child window to the MDI area and shows it.
    void addChild(QWidget* child);
    // Switches every online control together: status panel, name label, N_FWQ caption, the seven
    // online-only commands, T_Server and the keep-alive worker.
    void setOnlineControls(bool online);
    server::KeepAliveWorker* keepAliveWorker() const { return worker_.get(); }

    // Menu bar and menus
    QMenu* N_YWLR;
    QMenu* N_CWLR;
    QMenu* N_CZ;
    QMenu* N_XTWH;
    QMenu* N8;
    QAction *N_BDDJ, *N_JYLC, *N1, *N_JHD, *N_JTD, *N2, *N_XSD, *N_POS, *N_XTD, *N_JBJS, *N6, *N_Put;
    QAction *N_SKD, *N_FKD, *N_KC;
    QAction *N_FWQ, *N3, *N_SPLR, *N_SCDJ, *N_QKDJ, *N_XZSJ, *N4, *N_BDSJ, *N_SPKC, *N_KHXX, *N5, *N_QQ,
        *N_Barcode, *N7, *N_Set, *N_Change, *N_Update, *N_Exit;
    QAction *N9, *N10, *N11, *N12, *N_About;

    // Tool bar
    QToolBar* STB;
    QToolButton *SB_BillLocal, *SB_BillIndex, *SB_Pur, *SB_Sales, *SB_POS, *SB_SalesReturn, *SB_Infund, *SB_Payment,
        *SB_Stocks, *SB_Goods, *SB_Set, *SB_Exit, *SB_Web;
    QLabel* SL_Name;

    // Status bar panels
    QLabel *SP_Date, *SP_Data, *SP_User, *SP_State;

    QTimer* T_Server;
    QTimer* T_GetQQ;

    // Handlers
    void SB_BillLocalClick();
    void SB_BillIndexClick();
    void SB_StocksClick();
    void SB_PurClick();
    void SB_SalesClick();
    void N_JTDClick(); // 进货退货单
    void N_XTDClick(); // 销售退货单 (also SB_SalesReturn)
    void SB_InfundClick();
    void SB_PaymentClick();
    void N_POSClick();
    void SB_SetClick();
    void SB_ExitClick() { close(); }
    void N_ChangeClick();
    void N_FWQClick();
    void N_QQClick();
    void N_AboutClick(); // the version
    void T_ServerTimer();
    void T_GetQQTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void FormCreate();
    void FormShow();
    bool FormClose();
    // Shows the permission warning and returns false unless Q_QX grants the name.
    bool checkPermission(const char* name);
    // Runs a command another module registered under the handler's name; nothing when none did.
    void runCommand(const QString& name);
    // Shows an existing single-instance child; false when there is none.
    bool bringForward(QWidget* child);
    QWidget* createChild(const std::function<QWidget*(TDM&)>& factory);
    using Handler = void (TF_Main::*)();
    // Runs a menu or tool bar command; a child window it opened or put in front belongs to the
    // command's tool button from then on.
    void runWindowCommand(Handler handler);
    // Highlights the tool button of the active child window only (none when it has none).
    void showActiveButton();

    TDM& tdm_;
    QMdiArea* MDI;
    QAction* goodsAction_ = nullptr; // SB_Goods in the tool bar (hidden)
    QAction* webAction_ = nullptr;   // SB_Web in the tool bar (hidden)
    QAction* nameAction_ = nullptr;  // SL_Name in the tool bar
    QPointer<QWidget> billLocal_, billIndex_, stocks_, pos_;
    std::vector<std::pair<Handler, QToolButton*>> handlerButtons_; // the tool button of a command
    std::unique_ptr<server::KeepAliveWorker> worker_;
    bool shown_ = false;
};

} // namespace vanta
