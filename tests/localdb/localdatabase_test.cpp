// Ledo.db: the schema every part relies on, opening with the key, compaction through a verified
// copy, and what a bad file is said to be.
#include "base/error.h"
#include "localdb/localdatabase.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace vanta;
using namespace vanta::db;
namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string schemaSql() { return readFile(std::string(VANTA_SOURCE_DIR) + "/data/ledo_schema.sql"); }

// A program folder holding a fresh Ledo.db keyed with a key that needs quoting.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override { createLocalDatabase(folder_ + "Ledo.db", key_, schemaSql()); }

    test::TempFolder dir_;
    const std::string folder_ = dir_.path();
    const std::string key_ = "qel'm bod";
};

void expectOpenFails(const std::string& folder, const std::string& key)
{
    EXPECT_THROW(openLocalDatabase(folder, key), Error) << folder << " / " << key;
}

} // namespace

// Every column the downloads, drafts and templates name, with the declared type readers go by.
TEST(LocalSchema, HoldsEveryTableAndColumn)
{
    const std::map<std::string, std::string> expected = {
        {"YWD", "ID:INTEGER CKID:INTEGER CKMC:TEXT SPID:INTEGER SPBH:TEXT SPMC:TEXT GG:TEXT XH:TEXT DW:TEXT SL:REAL DJ:REAL CB:REAL JE:REAL BX:TEXT BZ:TEXT ZT:BOOLEAN"},
        {"CWD", "ID:INTEGER ZHID:INTEGER ZHBH:TEXT ZHMC:TEXT JE:REAL BZ:TEXT"},
        {"仓库", "ID:INTEGER 编号:TEXT 名称:TEXT 分店ID:INTEGER 排序号:INTEGER 备注:TEXT"},
        {"常用分类明细", "ID:INTEGER 类型:TEXT 类型名称:TEXT"},
        {"价格方案", "ID:INTEGER 方案名称:TEXT"},
        {"客户分类", "ID:INTEGER 名称:TEXT 类别:TEXT 分店ID:INTEGER"},
        {"客户信息", "ID:INTEGER 客户分类ID:INTEGER 拼音首码:TEXT 名称:TEXT 负责人:TEXT 邮编:TEXT 电话:TEXT QQ:TEXT 微信:TEXT 助记码:TEXT 传真:TEXT 地址:TEXT 邮箱:TEXT 网址:TEXT 分店ID:INTEGER 经营范围:TEXT 会员卡号:TEXT"},
        {"库存锁定", "ID:INTEGER 仓库ID:INTEGER 商品ID:INTEGER 锁定数量:REAL 解锁标记:INTEGER"},
        {"门店信息", "ID:INTEGER 编号:TEXT 名称:TEXT 负责人:TEXT 电话:TEXT 传真:TEXT 地址:TEXT 备注:TEXT 总公司:BOOLEAN 管理密码:TEXT 授权号:TEXT 是否停用:BOOLEAN 管理性质:TEXT"},
        {"商品分类", "ID:INTEGER 编号:TEXT 名称:TEXT ParentID:INTEGER"},
        {"商品信息", "ID:INTEGER 商品分类ID:INTEGER 拼音首码:TEXT 名称:TEXT 单位:TEXT 助记码:TEXT 条形码:TEXT 品牌:TEXT 配置:TEXT 零售价:REAL 包换期:TEXT 保修期:TEXT 分店ID:INTEGER 系列:TEXT 型号:TEXT 产地:TEXT 序列号管理:BOOLEAN 系统编号:TEXT 价格方案ID:INTEGER 生产日期:DATETIME 保质期:TEXT 成本价:REAL"},
        {"现金银行", "ID:INTEGER 帐号:TEXT 名称:TEXT"},
        {"职员信息", "ID:INTEGER 编号:TEXT 登陆名:TEXT 密码:TEXT 姓名:TEXT 性别:TEXT 职称:TEXT 级别:TEXT 学历:TEXT 部门ID:INTEGER 部门:TEXT 电话:TEXT 移动电话:TEXT 证件号码:TEXT 地址:TEXT 出生日期:DATETIME 入职日期:DATETIME 分店ID:INTEGER 类别:TEXT 角色:TEXT 仓库ID:INTEGER 停用:BOOLEAN USBKEY:TEXT 价格类型ID:INTEGER 维修价格类型ID:INTEGER 工作台:TEXT 按商品提成公式:TEXT 维修提成公式:TEXT"},
        {"权限", "ID:INTEGER 名称:TEXT 打开:BOOLEAN 角色ID:INTEGER 显示:BOOLEAN"},
        {"系统信息", "ID:INTEGER 店间业务互查:BOOLEAN 店间库存互查:BOOLEAN 供应商店间共享:BOOLEAN"},
        {"商品库存", "ID:INTEGER 商品ID:INTEGER 仓库ID:INTEGER 库存数量:REAL 分店ID:INTEGER 摆放位置:TEXT"},
        {"综合库存", "ID:INTEGER 分店ID:INTEGER 商品ID:INTEGER 库存数量:REAL 库存成本:REAL 库存金额:REAL 最后进价:REAL 最后售价:REAL"},
        {"业务序列号", "ID:INTEGER 序列号:TEXT 商品ID:INTEGER 分店ID:INTEGER"},
        {"进销单据", "ID:INTEGER 单据编号:TEXT 单据日期:DATETIME 单据类型:TEXT 摘要:TEXT 业务员ID:INTEGER 业务员姓名:TEXT 客户ID:INTEGER 客户名称:TEXT 合计数量:REAL 合计金额:REAL 制单人ID:INTEGER 制单人姓名:TEXT 现金银行ID:INTEGER 现金银行名称:TEXT 实收金额:REAL 原始单号:TEXT 发票类型:TEXT 出库人ID:INTEGER 出库人姓名:TEXT 结款日期:DATETIME 优惠金额:REAL 附加费用:REAL 现金:REAL 入库人ID:INTEGER 过帐人ID:INTEGER 作废人ID:INTEGER 分店ID:INTEGER 联系人ID:INTEGER 技术员ID:INTEGER 源仓库ID:INTEGER 源商品ID:INTEGER 应收:REAL 应付:REAL"},
        {"进销单据明细", "ID:INTEGER 单据编号:TEXT 仓库ID:INTEGER 仓库名称:TEXT 商品ID:INTEGER 商品名称:TEXT 数量:REAL 单位:TEXT 单价:REAL 成本:REAL 应收金额:REAL 备注:TEXT 保修说明:TEXT 附送:BOOLEAN 分店ID:INTEGER 源仓库ID:INTEGER"},
        {"收付款单", "ID:INTEGER 单据编号:TEXT 单据日期:DATETIME 单据类型:TEXT 摘要:TEXT 收款人ID:INTEGER 收款人姓名:TEXT 客户ID:INTEGER 客户名称:TEXT 收款金额:REAL 制单人ID:INTEGER 制单人姓名:TEXT 作废人ID:INTEGER 分店ID:INTEGER 过帐人ID:INTEGER 业务分店ID:INTEGER"},
        {"收付款单明细", "ID:INTEGER 单据编号:TEXT 现金银行ID:INTEGER 现金银行名称:TEXT 金额:REAL 备注:TEXT 分店ID:INTEGER"},
        {"进销草稿", "单据编号:TEXT 单据日期:DATETIME 单据类型:TEXT 摘要:TEXT 业务员ID:INTEGER 业务员姓名:TEXT 客户ID:INTEGER 客户名称:TEXT 合计数量:REAL 合计金额:REAL 制单人ID:INTEGER 制单人姓名:TEXT 现金银行ID:INTEGER 现金银行名称:TEXT 实收金额:REAL 原始单号:TEXT 发票类型:TEXT 出库人ID:INTEGER 出库人姓名:TEXT 结款日期:DATETIME 优惠金额:REAL 附加费用:REAL 现金:REAL 应收:REAL 应付:REAL 入库人ID:INTEGER 过帐人ID:INTEGER 作废人ID:INTEGER 分店ID:INTEGER 联系人ID:INTEGER 技术员ID:INTEGER 源仓库ID:INTEGER 源商品ID:INTEGER 服务器:INTEGER POS状态:INTEGER 交班ID:INTEGER"},
        {"进销草稿明细", "ID:INTEGER 单据编号:TEXT 仓库ID:INTEGER 仓库名称:TEXT 商品ID:INTEGER 商品名称:TEXT 规格型号:TEXT 数量:REAL 单位:TEXT 单价:REAL 成本:REAL 应收金额:REAL 备注:TEXT 保修说明:TEXT 附送:BOOLEAN 分店ID:INTEGER 源仓库ID:INTEGER"},
        {"收付草稿", "单据编号:TEXT 单据日期:DATETIME 单据类型:TEXT 摘要:TEXT 收款人ID:INTEGER 收款人姓名:TEXT 客户ID:INTEGER 客户名称:TEXT 收款金额:REAL 制单人ID:INTEGER 制单人姓名:TEXT 作废人ID:INTEGER 分店ID:INTEGER 过帐人ID:INTEGER 业务分店ID:INTEGER 服务器:INTEGER 交班ID:INTEGER"},
        {"收付草稿明细", "ID:INTEGER 单据编号:TEXT 现金银行ID:INTEGER 现金银行名称:TEXT 金额:REAL 备注:TEXT 分店ID:INTEGER"},
        {"本地编号", "前缀:TEXT 计数:INTEGER"},
        {"交班记录", "ID:INTEGER 收银台:TEXT 职员ID:INTEGER 职员姓名:TEXT 分店ID:INTEGER 开始时间:DATETIME 结束时间:DATETIME 数据来源:TEXT 销售笔数:INTEGER 退货笔数:INTEGER 收款笔数:INTEGER 付款笔数:INTEGER 销售总额:REAL 优惠金额:REAL 附加收入:REAL 退货金额:REAL 收款金额:REAL 付款金额:REAL 收入现金:REAL 支出现金:REAL 增往来:REAL 减定金:REAL 期初备用金:REAL 应有现金:REAL 实点现金:REAL 差额:REAL 点钞明细:TEXT 留存备用金:REAL"},
        {"序列号草稿", "ID:INTEGER 单据编号:TEXT 序列号:TEXT 分店ID:INTEGER 仓库ID:INTEGER 仓库名称:TEXT 商品ID:INTEGER 商品名称:TEXT 成本:REAL 目的仓库ID:INTEGER 单价:REAL"},
    };
    std::string path = std::string(VANTA_BINARY_DIR) + "/Ledo.db";
    Connection c(path, VANTA_LOCAL_DB_PASSWORD);
    std::vector<std::string> tables = c.tableNames();
    ASSERT_EQ(tables.size(), expected.size());
    // The two templates come first: the clearing of server copies skips exactly them.
    EXPECT_EQ(tables[0], "CWD");
    EXPECT_EQ(tables[1], "YWD");
    EXPECT_EQ(tables, localTableNames());
    for (const auto& [table, columns] : expected) {
        Statement st(c, "SELECT * FROM \"" + table + "\"");
        std::string got;
        for (int i = 0; i < st.columnCount(); ++i)
            got += (i ? " " : "") + st.columnName(i) + ":" + st.columnDeclType(i);
        EXPECT_EQ(got, columns) << table;
    }
}

TEST(LocalSchema, ShipsSeedRowTemplatesAndIndexes)
{
    Connection c(std::string(VANTA_BINARY_DIR) + "/Ledo.db", VANTA_LOCAL_DB_PASSWORD);
    Statement ck(c, "SELECT ID,编号,名称,分店ID,排序号,备注 FROM 仓库");
    ASSERT_TRUE(ck.step());
    EXPECT_EQ(ck.integer(0), 0);
    EXPECT_EQ(ck.text(1), "0");
    EXPECT_EQ(ck.text(2), "所有仓库");
    EXPECT_EQ(ck.text(5), "");
    EXPECT_FALSE(ck.step());

    EXPECT_EQ(c.scalar("SELECT count(*) FROM YWD"), Value(std::int64_t(40)));
    EXPECT_EQ(c.scalar("SELECT count(*) FROM CWD"), Value(std::int64_t(10)));
    EXPECT_EQ(c.scalar("SELECT count(*) FROM YWD WHERE coalesce(ID,CKID,CKMC,SPID,SPBH,SPMC,GG,XH,DW,SL,DJ,CB,JE,BX,BZ,ZT) IS NOT NULL"),
              Value(std::int64_t(0)));
    for (const char* t : {"职员信息", "进销草稿", "进销草稿明细", "商品信息", "序列号草稿"})
        EXPECT_EQ(c.scalar(std::string("SELECT count(*) FROM ") + t), Value(std::int64_t(0))) << t;

    // The lookups of scanning, stock and drafts go through an index, not a scan.
    struct Lookup { const char* sql; const char* index; };
    for (auto l : {Lookup{"SELECT * FROM 商品信息 WHERE 条形码='6901234567892'", "商品信息_条形码"},
                   Lookup{"SELECT * FROM 商品库存 WHERE 商品ID=1 AND 仓库ID=2", "商品库存_商品仓库"},
                   Lookup{"SELECT * FROM 进销草稿明细 WHERE 单据编号='SO'", "进销草稿明细_单据编号"},
                   Lookup{"SELECT * FROM 收付草稿明细 WHERE 单据编号='SK'", "收付草稿明细_单据编号"},
                   Lookup{"SELECT * FROM 序列号草稿 WHERE 单据编号='SO'", "序列号草稿_单据编号"},
                   Lookup{"SELECT * FROM 业务序列号 WHERE 序列号='X'", "业务序列号_序列号"},
                   Lookup{"SELECT * FROM 进销草稿 WHERE 单据编号='SO'", "sqlite_autoindex_进销草稿_1"},
                   Lookup{"SELECT max(ID) FROM 商品信息", "商品信息_ID"}}) {
        Statement plan(c, std::string("EXPLAIN QUERY PLAN ") + l.sql);
        std::string detail;
        while (plan.step())
            detail += plan.text(3);
        EXPECT_NE(detail.find(l.index), std::string::npos) << l.sql << " -> " << detail;
    }
}

TEST(LocalSchema, LineIdsAreWideAndDraftIdsCount)
{
    test::TempFolder dir;
    createLocalDatabase(dir.file("Ledo.db"), "k", schemaSql());
    {
        Connection c = openLocalDatabase(dir.path(), "k");
        c.execute("UPDATE YWD SET ID=? WHERE rowid=1", {std::int64_t(5000000000LL)});
        EXPECT_EQ(c.scalar("SELECT ID FROM YWD WHERE rowid=1"), Value(std::int64_t(5000000000LL)));
        c.exec("INSERT INTO 进销草稿明细 (单据编号) VALUES ('a'); INSERT INTO 进销草稿明细 (单据编号) VALUES ('b');");
        EXPECT_EQ(c.scalar("SELECT max(ID) FROM 进销草稿明细"), Value(std::int64_t(2)));
        // Dates are ISO text and yes/no 0/1, and stay so.
        c.execute("INSERT INTO 进销草稿 (单据编号,单据日期,服务器) VALUES (?,?,NULL)", {std::string("SO-1"), std::string("2026-12-15 08:30:00")});
        EXPECT_EQ(c.scalar("SELECT 单据日期 FROM 进销草稿"), Value(std::string("2026-12-15 08:30:00")));
        EXPECT_THROW(c.execute("INSERT INTO 进销草稿 (单据编号) VALUES ('SO-1')"), Error);
    }
}

TEST(LocalSchema, ShippedFileNeedsItsKey)
{
    std::string folder = std::string(VANTA_BINARY_DIR) + "/";
    EXPECT_NO_THROW(openLocalDatabase(folder, VANTA_LOCAL_DB_PASSWORD));
    expectOpenFails(folder, "");
    expectOpenFails(folder, "wrong");
    // No plain SQLite header: the file is encrypted from its first byte.
    EXPECT_NE(readFile(folder + "Ledo.db").rfind("SQLite format 3", 0), 0u);
}

TEST_F(ProgramFolder, OpeningFailsClearly)
{
    EXPECT_NO_THROW(openLocalDatabase(folder_, key_));
    expectOpenFails(folder_, "qelmbod");
    expectOpenFails(folder_ + "missing/", key_);

    // Garbage in place of the file.
    std::ofstream(folder_ + "Ledo.db", std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a');
    expectOpenFails(folder_, key_);

    // A readable database that lacks a table names it.
    fs::remove(folder_ + "Ledo.db");
    {
        Connection c = Connection::create(folder_ + "Ledo.db", key_);
        c.exec(schemaSql());
        c.exec("DROP TABLE 职员信息");
    }
    try {
        openLocalDatabase(folder_, key_);
        FAIL() << "a database without 职员信息 must be refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("职员信息"), std::string::npos) << e.what();
    }
}

TEST_F(ProgramFolder, OlderFileGetsTheStockIndexesThatCoverTheGoodsList)
{
    fs::remove(folder_ + "Ledo.db");
    {
        std::string older = schemaSql();
        for (auto [from, to] : {std::pair<std::string, std::string>{"(商品ID, 仓库ID, 分店ID, 库存数量)", "(商品ID, 仓库ID)"},
                                {"(商品ID, 分店ID, 最后进价, 最后售价)", "(商品ID, 分店ID)"}}) {
            ASSERT_NE(older.find(from), std::string::npos) << from;
            older.replace(older.find(from), from.size(), to);
        }
        Connection c = Connection::create(folder_ + "Ledo.db", key_);
        c.exec(older);
        c.exec("INSERT INTO 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) VALUES (1,7,2,5,1)");
    }
    Connection c = openLocalDatabase(folder_, key_);
    Statement plan(c, "EXPLAIN QUERY PLAN SELECT C.库存数量, D.最后进价 FROM 商品库存 C LEFT JOIN 综合库存 D "
                      "ON D.商品ID=C.商品ID AND D.分店ID=C.分店ID WHERE C.商品ID=7 AND C.仓库ID=2");
    std::string detail;
    while (plan.step())
        detail += plan.text(3) + "\n";
    EXPECT_NE(detail.find("COVERING INDEX 商品库存_商品仓库"), std::string::npos) << detail;
    EXPECT_NE(detail.find("COVERING INDEX 综合库存_商品分店"), std::string::npos) << detail;
    EXPECT_EQ(c.scalar("SELECT 库存数量 FROM 商品库存 WHERE 商品ID=7"), Value(5.0));
}

TEST_F(ProgramFolder, CompactionKeepsRowsAndKeyAndShrinksTheFile)
{
    const std::string ledo = folder_ + "Ledo.db";
    {
        Connection c = openLocalDatabase(folder_, key_);
        Transaction t(c);
        Statement ins(c, "INSERT INTO 商品信息 (ID,名称,条形码) VALUES (?,?,?)");
        for (int i = 1; i <= 3000; ++i) {
            ins.reset();
            ins.bind(1, i).bind(2, "商品" + std::string(200, 'x') + std::to_string(i)).bind(3, "69" + std::to_string(i));
            ins.exec();
        }
        c.exec("INSERT INTO 进销草稿明细 (单据编号) VALUES ('SO-1'); INSERT INTO 进销草稿明细 (单据编号) VALUES ('SO-1');");
        c.exec("DELETE FROM 商品信息 WHERE ID>1000; DELETE FROM 进销草稿明细;");
        t.commit();
    }
    auto before = fs::file_size(ledo);
    compactLocalDatabase(folder_, key_);
    EXPECT_LT(fs::file_size(ledo), before / 2);
    EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName));

    expectOpenFails(folder_, "");
    Connection c = openLocalDatabase(folder_, key_);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 商品信息"), Value(std::int64_t(1000)));
    EXPECT_EQ(c.scalar("SELECT 条形码 FROM 商品信息 WHERE ID=1000"), Value(std::string("691000")));
    EXPECT_EQ(c.scalar("SELECT count(*) FROM YWD"), Value(std::int64_t(40)));
    // Draft line ids keep counting after the compaction, so a deleted line's id is never reused.
    c.exec("INSERT INTO 进销草稿明细 (单据编号) VALUES ('SO-2')");
    EXPECT_EQ(c.scalar("SELECT ID FROM 进销草稿明细"), Value(std::int64_t(3)));
    // The indexes came along.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='商品信息_条形码'"),
              Value(std::int64_t(1)));
}

// A temp.db may be the user's own file: compaction never touches it. A copy of the compaction's
// own name can only be a leftover of a killed run: it is replaced, and no later run fails on it.
TEST_F(ProgramFolder, CompactionLeavesAUsersTempDbAndReplacesItsOwnLeftover)
{
    std::ofstream(folder_ + "temp.db", std::ios::binary) << "the user's file";
    std::ofstream(folder_ + kCompactCopyName, std::ios::binary) << "half a copy of a killed run";
    std::ofstream(folder_ + kCompactCopyName + std::string("-journal"), std::ios::binary) << "its journal";
    compactLocalDatabase(folder_, key_);
    EXPECT_EQ(readFile(folder_ + "temp.db"), "the user's file");
    EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName));
    EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName + std::string("-journal")));
    EXPECT_NO_THROW(openLocalDatabase(folder_, key_));
    compactLocalDatabase(folder_, key_);
    EXPECT_EQ(readFile(folder_ + "temp.db"), "the user's file");
}

// A Ledo.db that opens but fails the integrity check is not compacted: the copy would drop what
// the damage hides and then replace the only original.
TEST_F(ProgramFolder, CompactionRefusesADamagedDatabaseAndKeepsItAsItIs)
{
    const std::string ledo = folder_ + "Ledo.db";
    {
        Connection c = openLocalDatabase(folder_, key_);
        Transaction t(c);
        Statement ins(c, "INSERT INTO 商品信息 (ID,名称) VALUES (?,?)");
        for (int i = 1; i <= 2000; ++i) {
            ins.reset();
            ins.bind(1, i).bind(2, "商品" + std::string(100, 'x'));
            ins.exec();
        }
        t.commit();
    }
    std::string bytes = readFile(ledo);
    ASSERT_GT(bytes.size(), 100000u);
    // Scramble one page in the middle of the goods table.
    for (std::size_t i = 0; i < 200; ++i)
        bytes[bytes.size() / 2 + i] = static_cast<char>(bytes[bytes.size() / 2 + i] ^ 0x5a);
    std::ofstream(ledo, std::ios::binary | std::ios::trunc) << bytes;
    try {
        compactLocalDatabase(folder_, key_);
        FAIL() << "a damaged database must not be compacted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("压缩本地数据库失败：本地数据库文件 Ledo.db ", 0), 0u) << e.what();
    }
    EXPECT_EQ(readFile(ledo), bytes);
    EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName));
}

// What a bad Ledo.db is, in words, and nothing written to it while finding out.
TEST_F(ProgramFolder, BadFilesAreNamedWithoutBeingChanged)
{
    const std::string ledo = folder_ + "Ledo.db";
    const std::string good = readFile(ledo);
    std::string plain;
    {
        test::TempFolder other;
        Connection c = Connection::create(other.file("plain.db"), "");
        c.exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);");
        plain = readFile(other.file("plain.db"));
    }
    std::string otherKey;
    {
        test::TempFolder other;
        createLocalDatabase(other.file("Ledo.db"), "another key", schemaSql());
        otherKey = readFile(other.file("Ledo.db"));
    }
    std::string tablesMissing;
    {
        test::TempFolder other;
        Connection c = Connection::create(other.file("Ledo.db"), key_);
        c.exec("CREATE TABLE 职员信息 (ID INTEGER);");
        tablesMissing = readFile(other.file("Ledo.db"));
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"zero bytes", "", "是空的（0 字节）"},
        {"cut at an odd size", good.substr(0, good.size() / 2 + 100), "不完整"},
        {"cut at a page boundary", good.substr(0, 20 * 1024), "已损坏或不完整"},
        {"another key", otherKey, "无法用设置的本地数据库密码打开"},
        {"not encrypted", plain, "没有加密"},
        {"garbage", std::string(8192, ''), "无法用设置的本地数据库密码打开"},
        {"tables missing", tablesMissing, "缺少数据表"},
    };
    for (const Case& c : cases) {
        std::ofstream(ledo, std::ios::binary | std::ios::trunc) << c.bytes;
        try {
            openLocalDatabase(folder_, key_);
            ADD_FAILURE() << c.name << ": must not open";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("本地数据库文件 Ledo.db ", 0), 0u) << c.name << ": " << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
        }
        EXPECT_THROW(compactLocalDatabase(folder_, key_), Error) << c.name;
        EXPECT_EQ(readFile(ledo), c.bytes) << c.name << ": the file was changed";
        EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName)) << c.name;
    }
    fs::remove(ledo);
    EXPECT_EQ(describeDatabaseProblem(ledo, key_), "本地数据库文件 Ledo.db 不存在。");
}

TEST_F(ProgramFolder, FailedCompactionLeavesNoCopy)
{
    const std::string ledo = folder_ + "Ledo.db";
    const std::string original = readFile(ledo);
    EXPECT_THROW(compactLocalDatabase(folder_, "not the key"), Error);
    EXPECT_EQ(readFile(ledo), original);
    EXPECT_FALSE(fs::exists(folder_ + kCompactCopyName));
    EXPECT_NO_THROW(openLocalDatabase(folder_, key_));
}

// A transaction opened inside another is a savepoint of it: its rollback undoes only its own
// writes, its commit leaves them to the outer transaction, which lands or goes as a whole.
TEST_F(ProgramFolder, TransactionsInsideATransactionLandWithIt)
{
    Connection c = openLocalDatabase(folder_, key_);
    auto goods = [&] { return std::get<std::int64_t>(c.scalar("SELECT count(*) FROM 商品信息")); };
    {
        Transaction outer(c);
        c.exec("INSERT INTO 商品信息 (ID) VALUES (1)");
        {
            Transaction inner(c);
            c.exec("INSERT INTO 商品信息 (ID) VALUES (2)");
        } // rolled back
        {
            Transaction inner(c);
            c.exec("INSERT INTO 商品信息 (ID) VALUES (3)");
            inner.commit();
        }
        EXPECT_TRUE(c.inTransaction());
        EXPECT_EQ(goods(), 2);
    } // the outer one is not committed: nothing stays
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(goods(), 0);
    {
        Transaction outer(c);
        {
            Transaction inner(c);
            c.exec("INSERT INTO 商品信息 (ID) VALUES (4)");
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(c.scalar("SELECT ID FROM 商品信息"), Value(std::int64_t(4)));
}

// A file another program is writing to is said to be busy, not damaged.
TEST_F(ProgramFolder, ABusyFileIsNotCalledDamaged)
{
    Connection writer = openLocalDatabase(folder_, key_);
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO 商品信息 (ID) VALUES (1);");
    const std::string text = describeDatabaseProblem(folder_ + "Ledo.db", key_);
    EXPECT_NE(text.find("正被另一个程序写入"), std::string::npos) << text;
    writer.exec("ROLLBACK;");
    EXPECT_EQ(describeDatabaseProblem(folder_ + "Ledo.db", key_, true), "");
}
