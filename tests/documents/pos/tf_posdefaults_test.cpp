// A new till without default customer, 导购员 or 出库人: the POS window says where they are set
// while any is missing, and stops saying it once they are set.
#include "documents/pos/posfixture.h"

#include <QLabel>
#include <QTableView>

TEST_F(PosTest, ATillWithoutDefaultsSaysWhereToSetThem)
{
    open(false);
    auto* hint = w_->findChild<QLabel*>(QStringLiteral("L_DefaultsHint"));
    ASSERT_NE(hint, nullptr);
    // The fixture's till has every default.
    EXPECT_TRUE(hint->isHidden());

    struct Case {
        const char* missing;
        std::function<void(Settings&)> clear;
    } cases[] = {
        {"customer", [](Settings& s) { s.defaultCustomer = "-1"; }},
        {"导购员", [](Settings& s) { s.salesAssistant = 0; }},
        {"出库人", [](Settings& s) { s.stockIssuer = 0; }},
    };
    const Settings full = f_->tdm->settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        f_->tdm->settings() = full;
        c.clear(f_->tdm->settings());
        QTest::keyClick(w_->SDBG, Qt::Key_F7); // a new sale
        EXPECT_FALSE(hint->isHidden());
        EXPECT_TRUE(hint->text().contains(QStringLiteral("系统设置")));
        EXPECT_TRUE(hint->text().contains(QStringLiteral("设为默认")));
    }
    // Said on the window, not in a box: the cashier is not stopped.
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();

    f_->tdm->settings() = full;
    QTest::keyClick(w_->SDBG, Qt::Key_F7);
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("张三"));
}
