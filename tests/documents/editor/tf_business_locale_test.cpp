// The goods editor's number fields under a user locale with a decimal comma: amounts are typed
// with a point, as the program writes them, and the cash plan follows them.
#include "documents/editor/tf_business.h"
#include "support/ui/editorfixture.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

TEST(BusinessLocale, DecimalPointAmountsCountUnderAGermanLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        test::EditorFixture f;
        f.start();
        auto* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
        ASSERT_NE(w, nullptr);
        w->E_Serial->setFocus();
        w->E_Serial->setText("6900000000012"); // 45
        QTest::keyClick(w->E_Serial, Qt::Key_Return);
        w->NE_Del->setFocus();
        w->NE_Del->clear();
        QTest::keyClicks(w->NE_Del, "5.5");
        QTest::keyClick(w->NE_Del, Qt::Key_Tab);
        EXPECT_EQ(w->NE_Del->text(), "5.5");
        EXPECT_EQ(w->NE_Money->text(), "39.5");
    }
    QLocale::setDefault(before);
}
