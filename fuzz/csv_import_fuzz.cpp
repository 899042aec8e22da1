// The import of a downloaded table text (the gateway's GBK CSV body) into the local tables, on an
// in-memory database with the shipped schema. Each input runs inside a transaction that is rolled
// back, so every run starts from empty tables.
#include "base/error.h"
#include "localdb/connection.h"
#include "sync/importvalue.h"
#include "sync/tableimport.h"

#include "fuzzcheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace vanta;

namespace {

struct Download {
    const char* table;
    const char* columns;
};

// The column lists the client downloads with, plus "*" (every header column by name).
const Download kDownloads[] = {
    {"职员信息", "ID,编号,登陆名,'pumvaz' As 密码,姓名,性别,职称,级别,学历,部门ID,部门,电话,移动电话,"
             "证件号码,地址,出生日期,入职日期,分店ID,类别,角色,仓库ID,停用,USBKEY,价格类型ID,"
             "维修价格类型ID,工作台,按商品提成公式,维修提成公式"},
    {"门店信息", "ID,编号,名称,负责人,电话,传真,地址,备注,总公司,Null As 管理密码,Null As 授权号,是否停用,管理性质"},
    {"商品信息", "ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,"
             "分店ID,系列,型号,产地,序列号管理,系统编号,价格方案ID"},
    {"商品分类", "*"},
    {"商品信息", "*"},
    {"综合库存", "ID,分店ID,商品ID,库存数量,库存成本,库存金额,最后进价,最后售价"},
    {"任意列", "*"}, // columns without a declared type
};

db::Connection& database()
{
    static db::Connection conn = [] {
        db::Connection c = db::Connection::create(":memory:", "");
        std::ifstream in(VANTA_SOURCE_DIR "/data/ledo_schema.sql", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        c.exec(ss.str());
        c.exec("CREATE TABLE 任意列 (ID, 名称, 数量, 日期)");
        return c;
    }();
    return conn;
}

std::int64_t rowCount(db::Connection& conn, const std::string& table)
{
    db::Value v = conn.scalar("SELECT count(*) FROM \"" + table + "\"");
    return std::get<std::int64_t>(v);
}

// Every value converter on the same text: converted dates are ISO text, numbers finite.
void convertEveryType(std::string_view text, bool quoted)
{
    using server::ColumnType;
    for (ColumnType type : {ColumnType::Any, ColumnType::Integer, ColumnType::Real, ColumnType::Text,
                            ColumnType::Date, ColumnType::Bool}) {
        server::BoundValue b;
        std::string scratch;
        if (!server::convertValue(text, quoted, type, b, scratch))
            continue;
        if (b.kind == server::BoundValue::Kind::Real)
            FUZZ_CHECK(std::isfinite(b.real), "a converted number is finite");
        if (type == ColumnType::Bool && b.kind != server::BoundValue::Kind::Null)
            FUZZ_CHECK(b.kind == server::BoundValue::Kind::Integer && (b.integer == 0 || b.integer == 1),
                       "a yes/no value is 0 or 1");
        if (type == ColumnType::Date && b.kind != server::BoundValue::Kind::Null) {
            FUZZ_CHECK(b.text.size() == 10 || b.text.size() == 19, "a date is yyyy-mm-dd[ hh:mm:ss]");
            FUZZ_CHECK(b.text[4] == '-' && b.text[7] == '-', "a date is yyyy-mm-dd[ hh:mm:ss]");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Download& d = kDownloads[fuzzPick(data, size) % std::size(kDownloads)];
    std::string_view body(reinterpret_cast<const char*>(data), size);
    db::Connection& conn = database();

    conn.exec("BEGIN");
    bool failed = false;
    std::size_t rows = 0;
    try {
        rows = server::importTableText(conn, d.table, d.columns, body);
    } catch (const Error&) {
        failed = true;
    }
    const std::int64_t stored = rowCount(conn, d.table);
    conn.exec("ROLLBACK");
    if (failed)
        FUZZ_CHECK(stored == 0, "a failing import leaves nothing in the table");
    else
        FUZZ_CHECK(stored == static_cast<std::int64_t>(rows), "every imported row is in the table");

    // The single-value converters on the first field-sized piece of the text.
    std::string_view piece = body.substr(0, std::min<std::size_t>(body.size(), 48));
    convertEveryType(piece, false);
    convertEveryType(piece, true);
    return 0;
}
