// The cash collection dialog driven by its keys: quick amounts, zeros, change on Enter, the
// warning when the cash is short, cancel.
#include "documents/pos/tf_collect.h"
#include "support/ui/programfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Each test gets a fresh dialog over the fixture's tdm. As the cases below show, F1 fills 10.00,
// F2 fills 50.00 and F10 fills 100.00, while F11 and F12 append three and four zeros to plain
// digits.
class CollectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<TF_Collect>(f.tdm());
        // Both session values are set before any showing so a test can tell whether a collection
        // wrote to the session: a short collection leaves 7 and 8 untouched.
        f.tdm().session.cashReceived = 7;
        f.tdm().session.changeGiven = 8;
    }
    QLineEdit* cash() { return dlg->findChild<QLineEdit*>(QStringLiteral("NE_Cash")); }
    QString label(const char* name) { return dlg->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // Shows the dialog modally as the POS window does, sends the keys, returns whether it collected.
    bool run(double due, std::vector<Qt::Key> keys, const QString& typed = {})
    {
        // prepare sets the field back to "0" and clears the collected flag, so it has to come
        // before each exec.
        dlg->prepare(due);
        // The zero-time shot fires only once exec's event loop runs, so the keys reach a shown
        // dialog. Tying it to dlg drops it if the dialog goes first.
        QTimer::singleShot(0, dlg.get(), [this, keys, typed] {
            if (!typed.isEmpty())
                QTest::keyClicks(cash(), typed);
            for (Qt::Key k : keys) {
                // An F8 that collects closes the dialog, and any keys after it are skipped rather
                // than sent to a hidden field.
                if (!dlg->isVisible())
                    break;
                QTest::keyClick(cash(), k);
                // seen records the field after each key, e.g. "100.00" after F10.
                seen.push_back(cash()->text());
            }
            // Rejecting a dialog the keys left open makes exec return, so a test never hangs.
            if (dlg->isVisible())
                dlg->reject();
        });
        dlg->exec();
        return dlg->state.collected;
    }
    test::ProgramFixture f;
    std::unique_ptr<TF_Collect> dlg;
    std::vector<QString> seen;
};

} // namespace

TEST_F(CollectDialog, HundredForNinetySevenCollectsWithChangeThree)
{
    // F10 fills 100.00, and 100 − 97 gives change 3, which lands in both the dialog state and the
    // session.
    EXPECT_TRUE(run(97, {Qt::Key_F10, Qt::Key_F8}));
    EXPECT_EQ(seen.front(), QStringLiteral("100.00"));
    EXPECT_EQ(label("L_Collect"), QStringLiteral("应收现金￥97"));
    EXPECT_DOUBLE_EQ(dlg->state.change, 3);
    EXPECT_DOUBLE_EQ(f.tdm().session.cashReceived, 100);
    EXPECT_DOUBLE_EQ(f.tdm().session.changeGiven, 3);
    EXPECT_TRUE(f.sm().messages().empty());
}

TEST_F(CollectDialog, ShortCashWarnsAndStaysOpen)
{
    // F1 gives 10.00, short of 97, so F8 warns and keeps the dialog open and Escape then cancels.
    // The change stays at 10 − 97 = −87.
    EXPECT_FALSE(run(97, {Qt::Key_F1, Qt::Key_F8, Qt::Key_Escape}));
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("实收现金小于应收现金！")});
    EXPECT_DOUBLE_EQ(dlg->state.change, -87);
    // Nothing recorded: the session keeps the last collection.
    EXPECT_DOUBLE_EQ(f.tdm().session.cashReceived, 7);
    EXPECT_DOUBLE_EQ(f.tdm().session.changeGiven, 8);
}

TEST_F(CollectDialog, ZeroKeysAppendAndEnterShowsTheChange)
{
    // With "5" typed, F11 gives 5000 and change 5000 − 97 = 4903, while F12 gives 50000 and 49903.
    struct Case {
        QString typed;
        std::vector<Qt::Key> keys;
        QString text;
        QString change;
    } cases[] = {
        {QStringLiteral("5"), {Qt::Key_F11, Qt::Key_Return}, QStringLiteral("5000"), QStringLiteral("找零￥4903")},
        {QStringLiteral("5"), {Qt::Key_F12, Qt::Key_Return}, QStringLiteral("50000"), QStringLiteral("找零￥49903")},
        // Zeros after a quick amount's decimals change nothing: the field keeps showing money.
        {{}, {Qt::Key_F1, Qt::Key_F11, Qt::Key_Return}, QStringLiteral("10.00"), QStringLiteral("找零￥-87")},
        {{}, {Qt::Key_F2, Qt::Key_F5, Qt::Key_Return}, QStringLiteral("50.00"), QStringLiteral("找零￥-47")},
    };
    for (const auto& c : cases) {
        seen.clear();
        QString changeShown;
        dlg->prepare(97);
        // The capture is by reference because exec blocks until this lambda has run and rejected,
        // so c and changeShown are still alive.
        QTimer::singleShot(0, dlg.get(), [&] {
            // Ctrl+A selects the "0" that prepare left, so typed digits replace it instead of
            // following it.
            QTest::keyClick(cash(), Qt::Key_A, Qt::ControlModifier);
            if (!c.typed.isEmpty())
                QTest::keyClicks(cash(), c.typed);
            for (Qt::Key k : c.keys)
                QTest::keyClick(cash(), k);
            seen.push_back(cash()->text());
            changeShown = label("L_Change");
            dlg->reject();
        });
        dlg->exec();
        EXPECT_EQ(seen.back(), c.text) << c.typed.toStdString();
        EXPECT_EQ(changeShown, c.change) << c.typed.toStdString();
        EXPECT_FALSE(dlg->state.collected);
    }
}

TEST_F(CollectDialog, EscCancelsAndAShowingStartsAfresh)
{
    // With nothing due, F8 collects with 0 in the field and records change 0.
    EXPECT_TRUE(run(0, {Qt::Key_F8})); // nothing due: collects with change 0
    EXPECT_DOUBLE_EQ(f.tdm().session.changeGiven, 0);
    EXPECT_FALSE(run(20, {Qt::Key_F2, Qt::Key_Escape}));
    EXPECT_EQ(label("L_Change"), QStringLiteral("找零"));
    // The cancel after F2 records nothing, so the session keeps the 0 from the collection just
    // before.
    EXPECT_DOUBLE_EQ(f.tdm().session.cashReceived, 0);
    // The next showing starts from 0 with the collected flag off.
    dlg->prepare(5);
    EXPECT_EQ(cash()->text(), QStringLiteral("0"));
    EXPECT_FALSE(dlg->state.collected);
}

TEST_F(CollectDialog, TheChangeFollowsEveryKeyAndQuickAmount)
{
    std::vector<QString> changes;
    dlg->prepare(97);
    QTimer::singleShot(0, dlg.get(), [&] {
        QTest::keyClick(cash(), Qt::Key_A, Qt::ControlModifier);
        // Typing 1, then 12, then 120 gives changes −96, −85 and 23. F10 gives 3 and F1 gives −87,
        // and F12 after 10.00 leaves the field and the −87 as they are.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_0, Qt::Key_F10, Qt::Key_F1, Qt::Key_F12}) {
            QTest::keyClick(cash(), k);
            changes.push_back(label("L_Change"));
        }
        dlg->reject();
    });
    dlg->exec();
    EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("找零￥-96"), QStringLiteral("找零￥-85"),
                                             QStringLiteral("找零￥23"), QStringLiteral("找零￥3"),
                                             QStringLiteral("找零￥-87"), QStringLiteral("找零￥-87")}));
}
