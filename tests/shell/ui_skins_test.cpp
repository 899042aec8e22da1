// The five skins draw disabled buttons, tool buttons and menu items greyed: their text is
// lighter than the same control's text when enabled.
#include "shell/ui_skins.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace vanta;

namespace {

// The darkest pixel of a grabbed widget (its text), as grey level 0..255.
int darkest(QWidget& w)
{
    w.ensurePolished();
    const QImage img = w.grab().toImage();
    int best = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            best = std::min(best, qGray(img.pixel(x, y)));
    return best;
}

} // namespace

TEST(Skins, DisabledControlsAreDrawnGreyedInEverySkin)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QStringList skins = skinNames();
    ASSERT_EQ(skins.size(), 5);
    for (const QString& skin : skins) {
        applySkin(*app, skin);
        QPushButton enabled(QStringLiteral("收款F9")), disabled(QStringLiteral("收款F9"));
        disabled.setEnabled(false);
        QToolButton tool, toolOff;
        tool.setText(QStringLiteral("删除F4"));
        toolOff.setText(QStringLiteral("删除F4"));
        toolOff.setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(&enabled), static_cast<QWidget*>(&disabled),
                           static_cast<QWidget*>(&tool), static_cast<QWidget*>(&toolOff)})
            w->resize(120, 32);
        EXPECT_GT(darkest(disabled), darkest(enabled) + 40) << skin.toStdString() << " push button";
        EXPECT_GT(darkest(toolOff), darkest(tool) + 40) << skin.toStdString() << " tool button";

        QMenu menu;
        menu.addAction(QStringLiteral("上传本地单据"));
        menu.addAction(QStringLiteral("下载基础数据"))->setEnabled(false);
        menu.ensurePolished();
        menu.adjustSize();
        const QImage img = menu.grab().toImage();
        auto rowDarkest = [&img](int y0, int y1) {
            int best = 255;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < img.width(); ++x)
                    best = std::min(best, qGray(img.pixel(x, y)));
            return best;
        };
        const int half = img.height() / 2;
        EXPECT_GT(rowDarkest(half + 2, img.height() - 2), rowDarkest(2, half - 2) + 40)
            << skin.toStdString() << " menu";
    }
    app->setStyleSheet({});
}

// A skin sets the ordinary text size but never the size a window chose on purpose (the
// collection dialog's 29 px amounts, the POS grid's large rows).
TEST(Skins, FontsChosenByAWindowKeepTheirSizeInEverySkin)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (const QString& skin : skinNames()) {
        applySkin(*app, skin);
        QLabel large(QStringLiteral("应收现金￥168")), plain(QStringLiteral("找零"));
        QFont f = large.font();
        f.setPixelSize(29);
        large.setFont(f);
        large.ensurePolished();
        plain.ensurePolished();
        EXPECT_EQ(QFontInfo(large.font()).pixelSize(), 29) << skin.toStdString();
        EXPECT_EQ(plain.font().pointSize(), 10) << skin.toStdString();
        EXPECT_GT(large.sizeHint().height(), plain.sizeHint().height() + 10) << skin.toStdString();
    }
    app->setStyleSheet({});
}

// A date field with its calendar button, as on the POS window, repainted as at every sale: the
// style's cached pixmaps (a new key at every paint under a style sheet) stay within a bound in
// every skin, and the field looks the same throughout.
TEST(Skins, RepaintingControlsKeepsTheStylesPixmapsBounded)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    auto heapMb = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
    };
    for (const QString& skin : skinNames()) {
        applySkin(*app, skin);
        QPixmapCache::clear();
        QDateEdit date(QDate(2026, 12, 16));
        date.setCalendarPopup(true);
        date.resize(180, 23);
        const QImage first = date.grab().toImage();
        const double before = heapMb();
        for (int i = 0; i < 400 && !HasFailure(); ++i)
            EXPECT_EQ(date.grab().toImage(), first) << skin.toStdString();
        // 400 repaints cached about 8 MB of pixmaps before the bound.
        EXPECT_LT(heapMb() - before, 4.0) << skin.toStdString();
    }
    app->setStyleSheet({});
}
