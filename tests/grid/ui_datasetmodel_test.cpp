// DatasetModel: a grid over a Dataset without a copy; Qt's model checker runs through every change.
#include "localdb/dataset.h"
#include "grid/ui_datasetmodel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::db;

namespace {

// JE in row 1 is 3.0*0.1, which is not exactly 0.3 in binary, and row 3 has no JE; the column "缺少"
// names a field the dataset does not have.
class ModelOverDataset : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.openRows({{"ID", FieldType::Integer}, {"名称", FieldType::Text}, {"JE", FieldType::Double},
                     {"日期", FieldType::Date}, {"服务器", FieldType::Integer}},
            {{1, std::string("苹果"), 3.0 * 0.1, std::string("2026-01-02"), 0},
             {2, std::string("香蕉"), 12.5, Value(), Value()},
             {3, std::string("梨"), Value(), Value(), Value()}});
        model = std::make_unique<DatasetModel>(ds);
        // The third entry is a display format and the fourth marks whether the column can be
        // edited: here only 名称 and 金额.
        model->setColumns({{"Num", "行号", {}, false}, {"名称", "名称", {}, true}, {"JE", "金额", "0.00", true},
                           {"日期", "日期", {}, false}, {"缺少", "缺少", {}, false}});
        // In fatal mode the checker stops the run on any change that breaks the item-model
        // contract, including every later dataset change.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QString text(int row, int col) { return model->data(model->index(row, col)).toString(); }

    Dataset ds;
    std::unique_ptr<DatasetModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ModelOverDataset, ShowsFormattedCellsAndRowNumbers)
{
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "金额");
    // The row-number column shows no text; its 1-based number comes from RowNumberRole, so model
    // row 2 gives 3.
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(model->data(model->index(2, 0), DatasetModel::RowNumberRole).toInt(), 3);
    EXPECT_EQ(text(0, 1), "苹果");
    // The display role uses the "0.00" format, while the edit role gives the unformatted value.
    EXPECT_EQ(text(0, 2), "0.30");
    EXPECT_EQ(model->data(model->index(0, 2), Qt::EditRole).toString(), "0.3");
    EXPECT_EQ(text(0, 3), "2026/01/02");
    EXPECT_EQ(text(2, 2), "");
    // A column naming a missing field shows empty text.
    EXPECT_EQ(text(0, 4), "");
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 3)) & Qt::ItemIsEditable);

    // Rows the predicate accepts get a red foreground in the row-number column; the others have
    // none.
    model->setMarkedRows([](const RowView& r) { return r.asString("服务器") == "0"; });
    EXPECT_EQ(model->data(model->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::ForegroundRole).isValid());

    // Sorting goes through the dataset; 12.5 is the largest JE, so 香蕉 comes first and its row
    // number is 1.
    model->sort(2, Qt::DescendingOrder);
    EXPECT_EQ(ds.sortText(), "JE DESC");
    EXPECT_EQ(text(0, 1), "香蕉");
    EXPECT_EQ(model->data(model->index(0, 0), DatasetModel::RowNumberRole).toInt(), 1);
}

TEST_F(ModelOverDataset, FollowsEveryChangeOfTheDataset)
{
    QSignalSpy moved(model.get(), &DatasetModel::cursorMoved);
    // Editing a cell moves the dataset to that record (model row 1 is record 2) and leaves it in
    // Edit, not posted.
    EXPECT_TRUE(model->setData(model->index(1, 2), "7"));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(text(1, 2), "7.00");
    // Text that is not a number is refused and leaves an error message.
    EXPECT_FALSE(model->setData(model->index(1, 2), "abc"));
    EXPECT_FALSE(model->lastError().isEmpty());
    EXPECT_FALSE(model->setData(model->index(1, 3), "2026-01-01")); // not editable

    // insert puts the new record at the cursor, record 2, so it shows as model row 1.
    ds.insert();
    ds.field("名称").setString("新");
    ds.post();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(text(1, 1), "新");
    // An appended record that is cancelled adds nothing, and removing the last record brings the
    // count back to 3.
    ds.append();
    ds.cancel();
    ds.last();
    ds.remove();
    EXPECT_EQ(model->rowCount(), 3);
    ds.setFilter(ds.containsText("名称", "香"));
    EXPECT_EQ(model->rowCount(), 1);
    ds.clearFilter();
    // discardAll brings back the three original rows; with this flag the sort on ID puts 梨, ID 3,
    // first.
    ds.setSort("ID", true);
    ds.discardAll();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(text(0, 1), "梨");
    ds.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_GT(moved.count(), 0);
}
