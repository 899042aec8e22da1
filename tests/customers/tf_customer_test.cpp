// The customer information window and the QQ pop-up on the offscreen platform: the card as plain
// text, the two tabs and their columns, this month's documents only, Esc, the tab kept between
// showings; the poll driven by the main window's T_GetQQ with the clipboard and a stand-in
// foreground window, toggled by N_QQ, never showing a message.
#include "app/tf_main.h"
#include "app/commands/ui_maintenance.h"
#include "shell/ui_skins.h"
#include "base/applog.h"
#include "customers/customerrecords.h"
#include "customers/tf_customer.h"
#include "customers/ui_customerwindows.h"
#include "support/ui/programfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vanta;

namespace {

// Hands in whatever window the test puts in front.
class FakeForeground : public customers::ForegroundWindowSource {
public:
    std::optional<customers::ForegroundWindow> current() override
    {
        if (throws)
            throw std::runtime_error("display gone");
        return window;
    }
    std::optional<customers::ForegroundWindow> window;
    bool throws = false;
};

// Counts each showing of the card, runs the test's checks while it is on screen, then closes it
// with Esc.
class CardWatcher : public QObject {
public:
    explicit CardWatcher(TF_Customer* w) : w_(w) { w->installEventFilter(this); }
    std::function<void()> whileShown;
    int shows = 0;
    QStringList cards;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w_ && e->type() == QEvent::Show) {
            ++shows;
            cards << w_->M_Info->toPlainText();
            QTimer::singleShot(0, w_, [this] {
                if (whileShown)
                    whileShown();
                QApplication::setActiveWindow(w_);
                QTest::keyClick(w_->SDBG, Qt::Key_Escape);
            });
        }
        return false;
    }

private:
    TF_Customer* w_;
};

QString iso(const QDate& d, const char* time = " 10:00:00")
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QString::fromLatin1(time);
}

class CustomerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        thisMonth_ = first.toString(QStringLiteral("yyyy/MM/dd"));
        auto c = f.db();
        c.exec("Insert Into 客户分类 (ID,名称) Values (1,'批发客户');"
               "Insert Into 客户信息 (ID,客户分类ID,名称,负责人,邮编,电话,QQ,微信,传真,地址,邮箱,网址,经营范围) Values "
               "(1,1,'<b>华联</b>超市','王总','310000','0571-8888','10001','13900001111','0571-8889','杭州市文三路1号',"
               "'hl@example.com','hl.example.com','日用百货'),"
               "(2,1,'永辉超市','李总',NULL,NULL,'10002',NULL,NULL,NULL,NULL,NULL,NULL),"
               "(3,1,'散客',NULL,NULL,NULL,'10003',NULL,NULL,NULL,NULL,NULL,NULL);");
        c.execute("Insert Into 进销单据 (单据编号,单据日期,单据类型,摘要,客户ID,合计数量,合计金额,业务员姓名,制单人姓名) Values "
                  "('SO-NOW',?,'销售单','本月销售',1,2,199,'张导购','李制单'),"
                  "('SO-OLD',?,'销售单','上月销售',1,1,99,'张导购','李制单'),"
                  "('SO-YH',?,'销售单','永辉',2,1,10,'张导购','李制单')",
                  {iso(first, " 00:00:00").toStdString(), iso(first.addDays(-1), " 23:59:59").toStdString(),
                   iso(today).toStdString()});
        c.execute("Insert Into 收付款单 (单据编号,单据日期,单据类型,摘要,客户ID,收款金额,收款人姓名,制单人姓名) Values "
                  "('SK-NOW',?,'收款单','收回货款',1,250,'王收款','赵制单'),"
                  "('SK-OLD',?,'收款单','上月收款',1,80,'王收款','赵制单')",
                  {iso(today).toStdString(), iso(first.addDays(-3)).toStdString()});
    }

    void start(QWidget* main)
    {
        cw = registerCustomerWindows(f.tdm());
        cw->start(f.tdm(), main);
        auto fake = std::make_unique<FakeForeground>();
        foreground = fake.get();
        cw->foreground = std::move(fake);
        watcher = std::make_unique<CardWatcher>(cw->window.data());
    }

    // The texts of one grid column, top to bottom.
    QStringList column(int c)
    {
        QStringList out;
        QAbstractItemModel* m = cw->window->SDBG->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, c).data().toString();
        return out;
    }

    test::ProgramFixture f;
    std::shared_ptr<CustomerWindows> cw;
    FakeForeground* foreground = nullptr;
    std::unique_ptr<CardWatcher> watcher;
    QString thisMonth_;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST_F(CustomerWindow, CardTabsColumnsAndThisMonthsDocuments)
{
    // In the program's skin (its font is larger than the platform's).
    applySkin(*qApp, skinNames().front());
    struct PlainAgain {
        ~PlainAgain() { qApp->setStyleSheet(QString()); }
    } plainAgain;
    QWidget main;
    main.setGeometry(100, 80, 1200, 800);
    main.show();
    start(&main);
    TF_Customer* w = cw->window;
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible()) << "created hidden after login";

    watcher->whileShown = [&] {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("客户信息"));
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(w->size(), QSize(792, 453));
        EXPECT_EQ(w->minimumSize(), QSize(640, 360));
        EXPECT_LE((w->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2)
            << "centred on the main window";
        EXPECT_TRUE(w->M_Info->isReadOnly());
        EXPECT_EQ(w->M_Info->verticalScrollBar()->maximum(), 0) << "the whole card without scrolling";
        EXPECT_EQ(w->TC_Customer->count(), 2);
        EXPECT_EQ(w->TC_Customer->tabText(0), QStringLiteral("最近一个月业务记录"));
        EXPECT_EQ(w->TC_Customer->tabText(1), QStringLiteral("最近一个月财务记录"));
        QStringList titles;
        for (int c = 0; c < w->SDBG->model()->columnCount(); ++c)
            titles << w->SDBG->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList{"行号", "录单日期", "单据编号", "单据类型", "摘要", "金额", "经手人", "制单人"}));

        // Goods documents of this month: the one at midnight of the 1st, not the one a second before.
        EXPECT_EQ(w->TC_Customer->currentIndex(), 0);
        EXPECT_EQ(column(2), QStringList{"SO-NOW"});
        EXPECT_TRUE(column(1).value(0).startsWith(thisMonth_)) << column(1).value(0).toStdString();
        // One date form on both tabs, whatever form the rows were stored in.
        const QRegularExpression oneForm(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        for (const QString& shown : column(1))
            EXPECT_TRUE(oneForm.match(shown).hasMatch()) << shown.toStdString();
        EXPECT_EQ(column(5), QStringList{"199.00"});

        // Money documents: the receipt with 收款金额 under 金额 and 收款人姓名 under 经手人.
        QTest::mouseClick(w->TC_Customer->tabBar(), Qt::LeftButton, {},
                          w->TC_Customer->tabBar()->tabRect(1).center());
        EXPECT_EQ(w->TC_Customer->currentIndex(), 1);
        EXPECT_TRUE(w->SDBG->isVisible());
        EXPECT_EQ(column(2), QStringList{"SK-NOW"});
        for (const QString& shown : column(1))
            EXPECT_TRUE(oneForm.match(shown).hasMatch()) << shown.toStdString();
        EXPECT_EQ(column(3), QStringList{"收款单"});
        EXPECT_EQ(column(5), QStringList{"250.00"});
        EXPECT_EQ(column(6), QStringList{"王收款"});
        EXPECT_EQ(column(7), QStringList{"赵制单"});
    };
    cw->showCard("10001");
    ASSERT_EQ(watcher->shows, 1);
    EXPECT_FALSE(w->isVisible()) << "Esc closes";
    // The card as laid down, shown as typed: the customer's "<b>" is text, not markup.
    EXPECT_EQ(watcher->cards.value(0),
              QStringLiteral("\n 公司名称：<b>华联</b>超市        分类名称：批发客户\n 公司地址：杭州市文三路1号\n\n"
                             " 邮政编码：310000        公司电话：0571-8888        公司传真：0571-8889\n"
                             " 公司邮箱：hl@example.com        公司主页：hl.example.com\n\n 经营范围：日用百货\n\n"
                             " 负责人：王总        手机：13900001111"));

    // The next customer: the money tab stays selected; 散客 has no documents on either tab.
    watcher->whileShown = [&] {
        EXPECT_EQ(w->TC_Customer->currentIndex(), 1);
        EXPECT_TRUE(column(2).isEmpty());
        w->TC_Customer->setCurrentIndex(0);
        EXPECT_TRUE(column(2).isEmpty());
    };
    cw->showCard("10003");
    EXPECT_EQ(watcher->shows, 2);
    EXPECT_TRUE(watcher->cards.value(1).contains(QStringLiteral("公司名称：散客")));
    // A number no customer has shows nothing.
    cw->showCard("99999");
    EXPECT_EQ(watcher->shows, 2);
    EXPECT_TRUE(f.sm().messages().empty());
}

TEST_F(CustomerWindow, ReturnsOfThisMonthAreListedWithTheirTypeAndAmount)
{
    // 永辉 bought, brought some back, and took a return of goods it had supplied.
    const QDate today = QDate::currentDate();
    f.db().execute("Insert Into 进销单据 (单据编号,单据日期,单据类型,摘要,客户ID,合计数量,合计金额,业务员姓名,制单人姓名) Values "
                   "('SB-YH',?,'销售退货单','退回耳机',2,1,50,'张导购','王收银'),"
                   "('IB-YH',?,'进货退货单','退回供货',2,2,30,'李采购','李制单')",
                   {iso(today, " 11:00:00").toStdString(), iso(today, " 12:00:00").toStdString()});
    QWidget main;
    start(&main);
    TF_Customer* w = cw->window;
    watcher->whileShown = [&] {
        w->TC_Customer->setCurrentIndex(0);
        EXPECT_EQ(column(2), (QStringList{"SO-YH", "SB-YH", "IB-YH"}));
        EXPECT_EQ(column(3), (QStringList{"销售单", "销售退货单", "进货退货单"}));
        // What each document holds, as the lists show it.
        EXPECT_EQ(column(5), (QStringList{"10.00", "50.00", "30.00"}));
        EXPECT_EQ(column(7), (QStringList{"李制单", "王收银", "李制单"}));
        w->TC_Customer->setCurrentIndex(1);
        EXPECT_TRUE(column(2).isEmpty()) << "returns are goods documents";
    };
    cw->showCard("10002");
    EXPECT_EQ(watcher->shows, 1);
}

TEST_F(CustomerWindow, NQqTogglesThePollClipboardAndChatWindowOpenTheCardOnce)
{
    f.setAddress(test::unreachableAddress());
    f.loadLists();
    const std::string setIni = readFile(f.folder().file("Set.ini"));
    TF_Main main(f.tdm());
    start(&main);
    main.T_GetQQ->setInterval(20);
    QAction* N_QQ = main.findChild<QAction*>(QStringLiteral("N_QQ"));
    ASSERT_NE(N_QQ, nullptr);
    QClipboard* clip = QGuiApplication::clipboard();
    clip->setText(QStringLiteral("10001"));

    // Off by default ("QQ弹屏" is 否): nothing is looked up.
    EXPECT_EQ(N_QQ->text(), QStringLiteral("启用QQ弹屏"));
    QTest::qWait(150);
    EXPECT_EQ(watcher->shows, 0);

    // While the card is open, further ticks (nested in its modal loop) and a new number do nothing.
    watcher->whileShown = [&] {
        clip->setText(QStringLiteral("10002"));
        cw->tick();
        QTest::qWait(120);
        EXPECT_EQ(watcher->shows, 1);
    };
    N_QQ->trigger();
    EXPECT_EQ(N_QQ->text(), QStringLiteral("关闭QQ弹屏"));
    EXPECT_TRUE(main.T_GetQQ->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(watcher->shows, 1, 3000);
    EXPECT_TRUE(watcher->cards.value(0).contains(QStringLiteral("<b>华联</b>超市")));
    watcher->whileShown = nullptr;
    // After the card: the number copied meanwhile is a new text, looked up once.
    QTRY_COMPARE_WITH_TIMEOUT(watcher->shows, 2, 3000);
    EXPECT_TRUE(watcher->cards.value(1).contains(QStringLiteral("永辉超市")));
    QTest::qWait(150);
    EXPECT_EQ(watcher->shows, 2) << "the same clipboard text again does nothing";
    clip->setText(QStringLiteral("1234"));
    QTest::qWait(150);
    EXPECT_EQ(watcher->shows, 2) << "four digits are no QQ number";

    // A chat window in front opens its customer's card; the same title on another class does not.
    foreground->window = customers::ForegroundWindow{7, "", "TXGuiFoundation", "聊天/10003等3人"};
    QTRY_COMPARE_WITH_TIMEOUT(watcher->shows, 3, 3000);
    EXPECT_TRUE(watcher->cards.value(2).contains(QStringLiteral("公司名称：散客")));
    foreground->window = customers::ForegroundWindow{8, "xmessage", "Xmessage", "聊天/10001等3人"};
    QTest::qWait(150);
    EXPECT_EQ(watcher->shows, 3);

    // Off again: no lookups at all, and Set.ini is left as it was.
    N_QQ->trigger();
    EXPECT_EQ(N_QQ->text(), QStringLiteral("启用QQ弹屏"));
    EXPECT_FALSE(main.T_GetQQ->isActive());
    clip->setText(QStringLiteral("10002"));
    foreground->window = customers::ForegroundWindow{9, "", "TXGuiFoundation", "聊天/10001"};
    QTest::qWait(150);
    EXPECT_EQ(watcher->shows, 3);
    EXPECT_EQ(readFile(f.folder().file("Set.ini")), setIni);
    EXPECT_TRUE(f.sm().messages().empty());
}

TEST_F(CustomerWindow, QqPopupSettingStartsThePollWithTheMainWindow)
{
    f.setAddress(test::unreachableAddress());
    f.loadLists();
    f.tdm().settings().qqPopup = "是";
    TF_Main main(f.tdm());
    EXPECT_TRUE(main.T_GetQQ->isActive());
    EXPECT_EQ(main.T_GetQQ->interval(), 4000);
    EXPECT_EQ(main.findChild<QAction*>(QStringLiteral("N_QQ"))->text(), QStringLiteral("关闭QQ弹屏"));
}

TEST_F(CustomerWindow, FailingTicksShowNoMessageAndGoToTheLog)
{
    f.setAddress(test::unreachableAddress());
    f.loadLists();
    applog::setFile(f.folder().file("VantaLedo.log"));
    TF_Main main(f.tdm());
    start(&main);
    main.T_GetQQ->setInterval(20);
    // The clipboard cannot be read, the display is gone, the customer list is closed.
    cw->clipboard = []() -> std::string { throw std::runtime_error("clipboard busy"); };
    foreground->throws = true;
    cw->Q_QQ.close();
    main.N_QQ->trigger();
    QTest::qWait(200);
    // Text the clipboard holds without a GBK form, and a number once the list is closed.
    cw->clipboard = [] { return std::string("😀 ☃ 12345"); };
    QTest::qWait(100);
    cw->clipboard = [] { return std::string("10001"); };
    foreground->throws = false;
    foreground->window = customers::ForegroundWindow{3, "", "TXGuiFoundation", "聊天/10001"};
    QTest::qWait(100);
    main.N_QQ->trigger();
    applog::setFile("");
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_EQ(watcher->shows, 0);
    const std::string log = readFile(f.folder().file("VantaLedo.log"));
    EXPECT_NE(log.find("QQ弹屏: 读取前台窗口失败: display gone"), std::string::npos) << log;
}

TEST_F(CustomerWindow, DownloadsRefreshTheCustomersAndTheMonthsDocuments)
{
    f.loadLists();
    QWidget main;
    start(&main);
    auto c = f.db();
    c.exec("Insert Into 客户信息 (ID,客户分类ID,名称,QQ) Values (4,1,'新客户','10004')");
    c.execute("Insert Into 收付款单 (单据编号,单据日期,单据类型,客户ID,收款金额) Values ('SK-NEW',?,'收款单',4,66)",
              {iso(QDate::currentDate()).toStdString()});
    // The stock download leaves both lists; the customer sync brings the customer; the full
    // downloads the documents too.
    refreshSessionLookups(f.tdm(), c, maintenance::Lookups::Stock);
    EXPECT_FALSE(customers::locateQq(cw->Q_QQ, "10004"));
    refreshSessionLookups(f.tdm(), c, maintenance::Lookups::Customers);
    EXPECT_TRUE(customers::locateQq(cw->Q_QQ, "10004"));
    EXPECT_EQ(cw->Q_KHJL.findRow({{"单据编号", std::string("SK-NEW")}}), 0);
    refreshSessionLookups(f.tdm(), c, maintenance::Lookups::All);
    EXPECT_GT(cw->Q_KHJL.findRow({{"单据编号", std::string("SK-NEW")}}), 0);
}
