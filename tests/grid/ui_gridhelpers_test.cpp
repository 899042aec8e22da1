// Grid conventions on screen: title-click sorting, red row numbers, page buttons, Enter as Tab.
#include "grid/gridops.h"
#include "grid/ui_gridhelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vanta;
using db::Value;

namespace {

// Record numbers run SO-1001 upward; odd rows get 服务器 0 and even rows get 1.
void openDocs(db::Dataset& ds, int rows)
{
    std::vector<std::vector<Value>> data;
    for (int i = 1; i <= rows; ++i)
        data.push_back({std::string("SO-") + std::to_string(1000 + i), std::int64_t(i % 2 ? 0 : 1)});
    ds.openRows({{"单据编号", db::FieldType::Text}, {"服务器", db::FieldType::Integer}}, std::move(data));
}

// ds is declared before model because model is built over it.
struct Grid {
    db::Dataset ds;
    QTableView view;
    DatasetModel model{ds};
    explicit Grid(int rows)
    {
        openDocs(ds, rows);
        model.setColumns(
            {{"Num", "行号", {}, false}, {"单据编号", "单据编号", {}, false}, {"服务器", "服务器", {}, false}});
        setupListGrid(&view, &model);
        enableTitleSorting(&view, &model);
        // The small height makes 200 rows need a vertical scroll bar.
        view.resize(300, 120);
    }
};

} // namespace

TEST(GridHelpersTest, TitleClicksSortAndMoveTheMark)
{
    Grid g(5);
    g.view.show();
    auto* header = g.view.horizontalHeader();
    // Clicks 5 pixels into the section at half the header's height.
    const auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    click(0);
    EXPECT_EQ(g.ds.sortText(), "");
    EXPECT_EQ(g.model.headerData(0, Qt::Horizontal).toString(), "行号");
    click(1);
    EXPECT_EQ(g.model.headerData(1, Qt::Horizontal).toString(), "单据编号 ▽");
    // Descending text order puts SO-1005 first.
    EXPECT_EQ(g.model.data(g.model.index(0, 1)).toString(), "SO-1005");
    click(1);
    EXPECT_EQ(g.model.headerData(1, Qt::Horizontal).toString(), "单据编号 △");
    click(2);
    EXPECT_EQ(g.model.headerData(1, Qt::Horizontal).toString(), "单据编号");
    EXPECT_EQ(g.model.headerData(2, Qt::Horizontal).toString(), "服务器 ▽");
    EXPECT_EQ(g.ds.sortText(), "服务器 DESC");
}

TEST(GridHelpersTest, RowNumbersFollowTheSortAndMarkedRowsAreRed)
{
    Grid g(2);
    g.model.setMarkedRows([](const db::RowView& r) { return lists::isRedRow(lists::RedRows::UploadedDraft, r); });
    // Paints the row-number cell of one row into a white 60×16 image, then counts strong red
    // pixels and dark pixels; any non-white pixel in the first 10 columns fails.
    const auto redPixels = [&](int row) {
        QImage image(60, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 16);
        option.palette = g.view.palette();
        RowNumberDelegate delegate;
        delegate.paint(&painter, option, g.model.index(row, 0));
        painter.end();
        int red = 0, dark = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 60; ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100;
                dark += c.red() < 100 && c.green() < 100;
                EXPECT_FALSE(x < 10 && c != Qt::white) << "drawn left of the 10-pixel margin";
            }
        return std::pair(red, dark);
    };
    // Row 0 is record 1, whose 服务器 is 0.
    EXPECT_GT(redPixels(0).first, 0); // 服务器 0: on the server, drawn in red
    EXPECT_EQ(redPixels(1).first, 0); // 服务器 1: in the text colour
    EXPECT_GT(redPixels(1).second, 0);
    EXPECT_EQ(g.model.data(g.model.index(0, 0), DatasetModel::RowNumberRole).toInt(), 1);
}

TEST(GridHelpersTest, PageButtonsAndRecordCounter)
{
    Grid g(200);
    g.view.show();
    // Processing events lets the view lay out so that the scroll bar gets its range.
    QApplication::processEvents();
    auto* bar = g.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    GridPageDown(&g.view);
    const int afterDown = bar->value();
    EXPECT_GT(afterDown, 0);
    GridPageUp(&g.view);
    EXPECT_LT(bar->value(), afterDown);

    QLabel counter;
    QPushButton up, down;
    // On the first record the up button is off and the down button is on.
    g.ds.first();
    showRecordCounter(&counter, g.ds);
    enablePageButtons(&up, &down, g.ds);
    EXPECT_EQ(counter.text(), "第 1/200 条记录");
    EXPECT_FALSE(up.isEnabled());
    EXPECT_TRUE(down.isEnabled());
    // next after last leaves the cursor at the end, so the buttons swap.
    g.ds.last();
    g.ds.next();
    enablePageButtons(&up, &down, g.ds);
    EXPECT_TRUE(up.isEnabled());
    EXPECT_FALSE(down.isEnabled());

    db::Dataset empty;
    openDocs(empty, 0);
    showRecordCounter(&counter, empty);
    EXPECT_EQ(counter.text(), "第 0/0 条记录");
}

TEST(GridHelpersTest, EnterMovesTheFocusOnAsTab)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    // Only the first edit gets the handler, so Return on it moves focus to the second; the window
    // is made active so that focus can change.
    installEnterAsTab(first);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
}
