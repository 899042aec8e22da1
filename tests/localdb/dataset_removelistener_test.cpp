// A grid that moves the cursor while it hears of a removal (as Qt's selection does when the
// current row goes): the row that was current is the one removed, and the rows stay whole.
#include "localdb/dataset.h"

#include <gtest/gtest.h>

using namespace vanta::db;

TEST(DatasetRemove, ListenerMovingTheCursorDuringRemovalRemovesTheCurrentRow)
{
    Dataset ds;
    ds.openRows({{"A", FieldType::Integer}}, {{std::int64_t(1)}, {std::int64_t(2)}, {std::int64_t(3)}, {std::int64_t(4)}});
    ds.addListener([&ds](Dataset::Notify n, int) {
        if (n == Dataset::Notify::AboutToRemove)
            ds.moveTo(4);
    });
    ds.moveTo(2);
    ds.remove();
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.row(1).asInt("A"), 1);
    EXPECT_EQ(ds.row(2).asInt("A"), 3);
    EXPECT_EQ(ds.row(3).asInt("A"), 4);
    EXPECT_EQ(ds.recNo(), 2) << "the cursor on the row after the removed one";
    ds.acceptChanges();
    EXPECT_EQ(ds.row(3).asInt("A"), 4);
}
