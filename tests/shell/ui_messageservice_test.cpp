// The real message boxes: Chinese standard buttons from Qt's translations, the title, and the
// button a question starts on (Enter answers it).
#include "shell/ui_messageservice.h"
#include "shell/ui_translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

struct Seen {
    QString title;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads the next message box once it shows, then presses Enter in it.
void readAndPressEnter(Seen& seen)
{
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        // The captions without their access keys: "是(&Y)" reads 是.
        auto caption = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&"))); };
        for (QAbstractButton* b : box->buttons())
            seen.buttons << caption(b->text());
        seen.defaultButton = box->defaultButton() ? caption(box->defaultButton()->text()) : QString();
        seen.icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

TEST(MessageBoxes, ChineseButtonsAndTheDefaultAnswerFollowsTheQuestion)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance())) << "qt6-translations-l10n missing";
    BoxMessageService sm;
    struct Case {
        const char* question;
        bool enterMeans;
    };
    const Case cases[] = {
        {"是否要上传本地单据到服务器？", true},
        {"是否要退出系统？", true},
        {"是否要删除当前的单据？", false},
        {"当前单据处于编辑状态。是否要废弃？", false},
        {"本地还有 2 张单据没有上传到服务器，清空后这些单据将丢失。是否仍要清空？", false},
    };
    for (const Case& c : cases) {
        Seen seen;
        readAndPressEnter(seen);
        EXPECT_EQ(sm.question(QString::fromUtf8(c.question)), c.enterMeans) << c.question;
        EXPECT_EQ(seen.title, QStringLiteral("系统提示"));
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("是")) && seen.buttons.contains(QStringLiteral("否")))
            << seen.buttons.join(',').toStdString();
        EXPECT_EQ(seen.defaultButton, c.enterMeans ? QStringLiteral("是") : QStringLiteral("否")) << c.question;
    }
    Seen seen;
    readAndPressEnter(seen);
    sm.warning(QStringLiteral("商品必须录入！"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    // The version is told, not warned about.
    readAndPressEnter(seen);
    sm.information(QStringLiteral("Ardun软件.Vanta桌面端"));
    EXPECT_EQ(seen.title, QStringLiteral("系统提示"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}
