// What staff see and where their keys go in the POS window and both document editors, compared
// with the recorded dumps in tests/documents/windowdumps/: every widget, the focus chain, and Tab,
// Enter and F-key walks from the starting focus, for a new document, one with lines and a stored
// one (and a collected POS sale). A change of the code behind these windows keeps them as they
// were; a change of what they do is recorded anew (VANTA_RECORD_DUMPS=1) and named.
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pos/posfixture.h"
#include "support/ui/windowdump.h"

#include <QDateEdit>
#include <QFontDatabase>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace vanta;

namespace {

// The walks every state gets, from the focus the window has when it gets there.
void walkAll(test::WindowDump& d, QWidget* window, QWidget* focused)
{
    // A walk may take away the widget it started from (a cell editor): the next starts at the
    // window then.
    const QPointer<QWidget> start(focused);
    d.widgets(QStringLiteral("shown"));
    d.focusChain();
    d.walk(QStringLiteral("Tab"), start, test::repeatedKey("Tab", Qt::Key_Tab, 40));
    d.walk(QStringLiteral("Enter"), start ? start.data() : window, test::repeatedKey("Enter", Qt::Key_Return, 16));
    d.walk(QStringLiteral("F-keys"), start ? start.data() : window, test::functionKeys());
    if (window)
        d.widgets(QStringLiteral("after the F-keys"));
}

// Sizes and places follow the application's font and style sheet, which other tests of the
// runner change (skins): every dump is taken with the platform's own.
void plainLook()
{
    qApp->setStyleSheet(QString());
    QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void expectRecorded(const test::WindowDump& d, const char* name)
{
    const std::string diff = test::compareWithRecorded(d.text(), std::string("documents/windowdumps/") + name + ".txt");
    EXPECT_TRUE(diff.empty()) << name << " differs from its recorded dump:\n" << diff;
}

class PosDumpTest : public PosTest {
protected:
    void SetUp() override { plainLook(); }
    void dump(const char* name)
    {
        QTest::qWait(20);
        test::WindowDump d(w_, *f_->messages);
        walkAll(d, w_, QApplication::focusWidget());
        expectRecorded(d, name);
    }
    void ringUp()
    {
        scan(QStringLiteral("6900000000012"));
        scan(QStringLiteral("6900000000029"));
    }
};

TEST_F(PosDumpTest, NewSale)
{
    open(false);
    dump("pos_new");
}

TEST_F(PosDumpTest, SaleWithLines)
{
    open(false);
    ringUp();
    dump("pos_lines");
}

TEST_F(PosDumpTest, HeldSale)
{
    open(false);
    ringUp();
    QTest::keyClick(w_->E_Serial, Qt::Key_F8);
    dump("pos_held");
}

TEST_F(PosDumpTest, CollectedSale)
{
    open(false);
    ringUp();
    collectWith({Qt::Key_F10, Qt::Key_F8});
    QTest::keyClick(w_->E_Serial, Qt::Key_F9);
    dump("pos_collected");
}

class EditorDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plainLook();
        f_.start();
    }
    void dump(QWidget* w, const char* name)
    {
        QTest::qWait(20);
        test::WindowDump d(w, *f_.messages);
        walkAll(d, w, QApplication::focusWidget());
        expectRecorded(d, name);
    }
    void reactivate(QWidget* w)
    {
        w->window()->activateWindow();
        QApplication::setActiveWindow(w->window());
    }
    test::EditorFixture f_;
};

TEST_F(EditorDumpTest, GoodsEditor)
{
    struct Case {
        const char* name;
        int scans;
        bool save;
    } cases[] = {{"business_new", 0, false}, {"business_lines", 2, false}, {"business_stored", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TF_Business* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
        ASSERT_NE(w, nullptr);
        const QString codes[] = {QStringLiteral("6900000000012"), QStringLiteral("6900000000029")};
        for (int i = 0; i < c.scans; ++i) {
            w->E_Serial->setFocus();
            w->E_Serial->setText(codes[i]);
            QTest::keyClick(w->E_Serial, Qt::Key_Return);
        }
        if (c.save)
            QTest::keyClick(w->E_Serial, Qt::Key_F8);
        dump(w, c.name);
        f_.messages->setDefaultAnswer(true); // the close question
        w->parentWidget()->close();
        QTest::qWait(20);
        f_.messages->setDefaultAnswer(false);
        f_.messages->clear();
    }
}

TEST_F(EditorDumpTest, MoneyEditor)
{
    // A stored receipt to reach with 上一单.
    f_.exec(
        "Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,制单人ID,"
        "制单人姓名,分店ID,服务器) Values ('SK-141214-本地-001','2014-12-14','收款单','旧摘要',2,'李库管',13,'李四',"
        "300,1,'王经理',1,Null);"
        "Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) Values "
        "('SK-141214-本地-001',1,'现金',300,'',1)");
    struct Case {
        const char* name;
        bool lines, stored;
    } cases[] = {{"finance_new", false, false}, {"finance_lines", true, false}, {"finance_stored", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TF_Finance* w = TF_Finance::open(*f_.tdm, *f_.ew, f_.area, "SK", "收款单");
        ASSERT_NE(w, nullptr);
        if (c.lines) {
            // F11: the picker's F8 takes the first account; Esc closes it. Then an amount.
            QTimer::singleShot(0, [] {
                auto* p = qobject_cast<TF_SelectAccount*>(QApplication::activeModalWidget());
                ASSERT_NE(p, nullptr);
                p->E_Find->clear();
                QTest::keyClick(p->E_Find, Qt::Key_F8);
                QTest::keyClick(p->E_Find, Qt::Key_Escape);
            });
            QTest::keyClick(w->SDBG, Qt::Key_F11);
            reactivate(w);
            auto& ds = f_.ew->data.lines.lines("SK");
            ds.moveTo(1);
            ds.edit();
            ds.field("JE").setDouble(1000);
            ds.post();
        }
        if (c.stored)
            QTest::mouseClick(w->B_Prior, Qt::LeftButton);
        dump(w, c.name);
        f_.messages->setDefaultAnswer(true);
        w->parentWidget()->close();
        QTest::qWait(20);
        f_.messages->setDefaultAnswer(false);
        f_.messages->clear();
    }
}

} // namespace
