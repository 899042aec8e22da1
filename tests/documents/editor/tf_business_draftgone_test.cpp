// The goods editor left open on a draft that the upload renumbered meanwhile: F8 says that the
// draft is no longer there, writes nothing and keeps what the window shows.
#include "documents/saving/documentupload.h"
#include "documents/saving/pendingsend.h"
#include "documents/saving/savefixture.h"
#include "documents/editor/tf_business.h"
#include "support/ui/editorfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

TEST(BusinessDraftGone, SavingADraftTheUploadRenumberedSaysSoAndKeepsTheEdit)
{
    test::EditorFixture f;
    f.start();
    TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    ASSERT_NE(w, nullptr);
    for (const char* code : {"6900000000012", "6900000000029"}) {
        w->E_Serial->setFocus();
        w->E_Serial->setText(QString::fromLatin1(code));
        QTest::keyClick(w->E_Serial, Qt::Key_Return);
    }
    QTest::keyClick(w, Qt::Key_F8);
    ASSERT_EQ(f.messages->last(), QStringLiteral("当前单据已保存在本地。"));
    const std::string number = w->E_Code->text().toStdString();

    // The upload runs while the editor stays open on the draft, then the user edits and saves.
    vanta::testing::FakeServer server;
    documents::DocumentUpload([&f] { return f.tdm->openLocal(); }, server.link()).run();
    ASSERT_EQ(db::valueAsInt(f.scalar("Select Count(*) From 进销草稿 Where 单据编号=?", {db::Value(number)})), 0);
    db::Dataset& so = f.ew->data.lines.lines("SO");
    so.moveTo(1);
    so.edit();
    so.field("SL").setDouble(5);
    so.post();
    w->E_Brief->setText(QStringLiteral("改过的摘要"));
    const QString total = w->L_SumNumber->text();
    f.messages->clear();
    QTest::keyClick(w, Qt::Key_F8);

    EXPECT_EQ(f.messages->texts(), std::vector<QString>{QString::fromUtf8(documents::kDraftGone)});
    EXPECT_EQ(f.messages->messages()[0].kind, test::ScriptedMessages::Kind::Error);
    EXPECT_EQ(w->E_Code->text().toStdString(), number);
    EXPECT_EQ(w->E_Brief->text(), QStringLiteral("改过的摘要"));
    EXPECT_EQ(w->L_SumNumber->text(), total);
    EXPECT_EQ(so.row(1).asDouble("SL"), 5);
    EXPECT_TRUE(w->L_Server->isHidden());
    // Nothing written: neither a new draft nor a change of the uploaded one.
    EXPECT_EQ(db::valueAsInt(f.scalar("Select Count(*) From 进销草稿")), 1);
    EXPECT_EQ(db::valueAsInt(f.scalar("Select Count(*) From 进销草稿 Where 摘要='改过的摘要'")), 0);
    EXPECT_EQ(db::valueAsInt(f.scalar("Select Count(*) From 进销草稿明细 Where 数量=5")), 0);
}
