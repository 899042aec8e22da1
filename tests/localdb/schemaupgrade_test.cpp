// An older Ledo.db, made before columns were added to the layout, is brought up to date when it
// is opened: rows kept, the new columns Null, nothing written a second time.
#include "base/error.h"
#include "localdb/localdatabase.h"
#include "localdb/schemaupgrade.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace vanta;
using namespace vanta::db;

namespace {

std::string currentSchema()
{
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/ledo_schema.sql", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The schema as it was before the additions: each added column taken out of its CREATE TABLE,
// each added table left out.
std::string oldSchema()
{
    std::string s = currentSchema();
    for (const auto& a : schemaAdditions()) {
        const bool table = !a.column || !*a.column;
        const std::string piece =
            table ? std::string(a.definition) + ";\n" : std::string(",\n  ") + a.column + " " + a.definition;
        const auto at = s.find(piece);
        EXPECT_NE(at, std::string::npos) << "the schema file should declare " << a.table << " " << (table ? "" : a.column);
        if (at != std::string::npos)
            s.erase(at, piece.size());
    }
    return s;
}

bool hasColumn(Connection& c, const std::string& table, const std::string& column)
{
    const auto cols = c.columnNames(table);
    return std::find(cols.begin(), cols.end(), column) != cols.end();
}

class OldLedoDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        createLocalDatabase(folder_ + "Ledo.db", key_, oldSchema());
        Connection c(folder_ + "Ledo.db", key_);
        ASSERT_FALSE(hasColumn(c, "进销草稿", "POS状态"));
        ASSERT_TRUE(c.columnNames("本地编号").empty());
        c.execute("Insert Into 进销草稿 (单据编号, 单据类型, 合计金额) Values ('SO-20261216-本地-001', 'POS销售单', 12.5)");
    }

    test::TempFolder dir_;
    const std::string folder_ = dir_.path();
    const std::string key_ = "qelmbod";
};

} // namespace

TEST_F(OldLedoDb, OpeningAddsTheMissingColumnsAndKeepsTheRows)
{
    {
        Connection c = openLocalDatabase(folder_, key_);
        for (const auto& a : schemaAdditions())
            if (a.column && *a.column)
                EXPECT_TRUE(hasColumn(c, a.table, a.column)) << a.table << "." << a.column;
            else
                EXPECT_FALSE(c.columnNames(a.table).empty()) << a.table;
        EXPECT_EQ(c.scalar("Select 合计金额 From 进销草稿 Where 单据编号='SO-20261216-本地-001'"), Value(12.5));
        EXPECT_TRUE(isNull(c.scalar("Select POS状态 From 进销草稿")));
        c.execute("Update 进销草稿 Set POS状态=2");
    }
    // A second opening finds nothing to add, writes nothing and keeps what was stored.
    Connection c = openLocalDatabase(folder_, key_);
    EXPECT_TRUE(upgradeSchema(c).empty());
    EXPECT_EQ(c.scalar("Select POS状态 From 进销草稿"), Value(std::int64_t{2}));
    EXPECT_EQ(c.scalar("Select Count(*) From 进销草稿"), Value(std::int64_t{1}));
}

TEST(SchemaUpgrade, AFileOfTodaysSchemaNeedsNothing)
{
    test::TempFolder dir;
    createLocalDatabase(dir.file("Ledo.db"), "k", currentSchema());
    Connection c(dir.file("Ledo.db"), "k");
    EXPECT_TRUE(upgradeSchema(c).empty());
}
