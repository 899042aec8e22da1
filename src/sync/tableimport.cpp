#include "sync/tableimport.h"

#include "base/error.h"
#include "base/gbk.h"
#include "server/gatewayreply.h"
#include "sync/importvalue.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace vanta::server {
namespace {

// Lowercases ASCII letters only; bytes of Chinese names are left as they are, so those names must
// match exactly.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Trims only spaces and tabs; line breaks stay.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A name as written in a list or a header: [名称], "名称" or 名称.
std::string_view bareName(std::string_view s)
{
    // Only a matching pair is stripped: "[名称" keeps its bracket.
    s = trim(s);
    if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
        s = s.substr(1, s.size() - 2);
    return s;
}

// Any byte of 0x80 or above is accepted, so UTF-8 Chinese names count as identifiers. "3a" and
// "a+b" do not.
bool isIdentifier(std::string_view s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!(c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return !(s.front() >= '0' && s.front() <= '9');
}

std::string quoteName(std::string_view name)
{
    // An embedded double quote is doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Splits at commas outside quotes and parentheses.
std::vector<std::string_view> splitList(std::string_view list)
{
    // "a,'x,y' As b,f(1,2)" splits into three items. A doubled '' toggles the quote state twice
    // and leaves it unchanged. An empty list gives one empty item.
    std::vector<std::string_view> out;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        else if (!quoted && depth == 0 && c == ',') {
            out.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(list.substr(start));
    return out;
}

// Position of a top-level " As " (any case, blanks around), or npos.
std::size_t findAs(std::string_view item)
{
    bool quoted = false;
    std::size_t found = std::string_view::npos;
    // Needs a blank on both sides of As and skips text inside single quotes; with several matches
    // the last one wins.
    for (std::size_t i = 0; i + 3 < item.size(); ++i) {
        if (item[i] == '\'')
            quoted = !quoted;
        if (quoted || (item[i] != ' ' && item[i] != '\t'))
            continue;
        char a = item[i + 1], s = item[i + 2], after = item[i + 3];
        if ((a == 'a' || a == 'A') && (s == 's' || s == 'S') && (after == ' ' || after == '\t'))
            found = i;
    }
    return found;
}

struct LocalColumn {
    std::string name;
    ColumnType type;
};

std::vector<LocalColumn> localColumns(db::Connection& conn, const std::string& table)
{
    db::Statement st(conn, "PRAGMA table_info(" + quoteName(table) + ")");
    std::vector<LocalColumn> cols;
    while (st.step())
        cols.push_back({st.text(1), columnTypeOf(st.text(2))});
    if (cols.empty())
        throw Error("本地数据库中没有表 " + table + "。");
    return cols;
}

// One field of the text as it lies in the buffer.
struct Field {
    const char* begin = nullptr;
    std::size_t size = 0;
    bool quoted = false;
    bool doubledQuotes = false; // holds "" pairs that stand for one quote
};

// Walks the UTF-8 text by pointer. line_ counts every line break passed, including those inside
// quoted fields, so errors point at lines of the text. It keeps a reference to the table name,
// which must outlive the reader.
class TextReader {
public:
    TextReader(std::string_view text, const std::string& table) : p_(text.data()), end_(text.data() + text.size()), table_(table) {}

    bool atEnd() const { return p_ >= end_; }
    long line() const { return line_; }

    // Skips blank lines; false at the end of the text.
    bool nextRecord()
    {
        // Each CR, LF or CRLF counts as one line, so empty lines between records are skipped but
        // still counted.
        while (p_ < end_ && (*p_ == '\r' || *p_ == '\n'))
            eatLineBreak();
        return p_ < end_;
    }

    // Reads one line's fields into out (reused).
    void readRecord(std::vector<Field>& out)
    {
        // Fields point into the text; their contents are not copied. For "a""b",c the first field
        // is quoted, has doubledQuotes set and spans a""b, and the second spans c.
        out.clear();
        for (;;) {
            Field f;
            if (p_ < end_ && *p_ == '"') {
                f.quoted = true;
                const char* start = ++p_;
                for (;;) {
                    // A quote with no closing quote before the end of the text is an error.
                    const void* q = p_ < end_ ? std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)) : nullptr;
                    if (!q)
                        throw Error(table_ + "：第 " + std::to_string(line_) + " 行的引号没有结束。");
                    const char* qc = static_cast<const char*>(q);
                    // Counts only the newlines between p_ and this quote, so text after a doubled
                    // pair is not counted twice.
                    for (const char* c = p_; c < qc; ++c)
                        if (*c == '\n')
                            ++line_;
                    // A doubled quote is skipped over and the search goes on; the field still
                    // spans both quotes until fieldText undoubles them.
                    if (qc + 1 < end_ && qc[1] == '"') {
                        f.doubledQuotes = true;
                        p_ = qc + 2;
                        continue;
                    }
                    f.begin = start;
                    f.size = static_cast<std::size_t>(qc - start);
                    p_ = qc + 1;
                    break;
                }
                // After the closing quote only a comma, a line break or the end of the text may
                // follow.
                if (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n')
                    throw Error(table_ + "：第 " + std::to_string(line_) + " 行的引号后有多余的字符。");
            } else {
                const char* start = p_;
                // An unquoted field runs to the next comma or line break; any quotes and blanks
                // inside it stay in the value.
                while (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n')
                    ++p_;
                f.begin = start;
                f.size = static_cast<std::size_t>(p_ - start);
            }
            out.push_back(f);
            // A comma always starts another field, so a trailing comma gives a final empty field.
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_)
                eatLineBreak();
            return;
        }
    }

private:
    // Requires p_ < end_; CRLF is taken as a single break.
    void eatLineBreak()
    {
        if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n')
            ++p_;
        ++p_;
        ++line_;
    }

    const char* p_;
    const char* end_;
    const std::string& table_;
    long line_ = 1;
};

// When the field has doubled quotes, the view points into scratch and is valid only until scratch
// changes. For a""b the result is a"b.
std::string_view fieldText(const Field& f, std::string& scratch)
{
    if (!f.doubledQuotes)
        return {f.begin, f.size};
    scratch.clear();
    for (std::size_t i = 0; i < f.size; ++i) {
        scratch += f.begin[i];
        if (f.begin[i] == '"')
            ++i;
    }
    return scratch;
}

// Where each value of the INSERT comes from.
struct Target {
    std::string column;
    ColumnType type = ColumnType::Any;
    // Constants are bound once before the rows; fields are bound on every row.
    int field = -1; // header position, or -1 for a constant
    db::Value constant;
};

class Savepoint {
public:
    // A named savepoint works inside any enclosing transaction.
    explicit Savepoint(db::Connection& c) : conn_(c) { conn_.exec("SAVEPOINT vanta_import"); }
    ~Savepoint()
    {
        // Runs when release was never reached, so any exception after construction rolls back the
        // rows inserted so far. The raw call ignores errors, so the destructor never throws.
        if (!done_)
            sqlite3_exec(conn_.handle(), "ROLLBACK TO vanta_import; RELEASE vanta_import;", nullptr, nullptr, nullptr);
    }
    void release()
    {
        // done_ is set only after the release succeeds; a failed release still rolls back in the
        // destructor.
        conn_.exec("RELEASE vanta_import");
        done_ = true;
    }

private:
    db::Connection& conn_;
    bool done_ = false;
};

void bindValue(sqlite3_stmt* st, int index, const db::Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(st, index, *i);
    else if (auto d = std::get_if<double>(&v))
        sqlite3_bind_double(st, index, *d);
    else if (auto s = std::get_if<std::string>(&v))
        sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, index);
}

const char* typeName(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
        return "整数";
    case ColumnType::Real:
        return "数字";
    case ColumnType::Date:
        return "日期";
    case ColumnType::Bool:
        return "是/否";
    default:
        // Any and Text fall back to the general wording; this is used only in error messages.
        return "本地类型";
    }
}

// The server's ID of the row being read, when the text has one.
std::string rowId(const std::vector<Field>& fields, int idField, std::string& scratch)
{
    // No ID column in the header, or a short record, gives an empty ID, and the message then names
    // the line only.
    if (idField < 0 || static_cast<std::size_t>(idField) >= fields.size())
        return {};
    return std::string(trim(fieldText(fields[static_cast<std::size_t>(idField)], scratch)));
}

// Names the table, the row (server ID and line of the text) and the column of a bad value.
std::string badValueMessage(const std::string& table, long line, const std::string& id, const Target& t,
                            std::string_view value)
{
    // Shows at most 60 bytes and backs off over UTF-8 continuation bytes (10xxxxxx), so a cut
    // never splits a character; an ellipsis marks a cut.
    std::size_t shown = std::min<std::size_t>(value.size(), 60);
    while (shown < value.size() && shown > 0 && (static_cast<unsigned char>(value[shown]) & 0xC0) == 0x80)
        --shown; // never cut a character in two
    std::string v(value.substr(0, shown));
    if (shown < value.size())
        v += "…";
    std::string row = id.empty() ? "第 " + std::to_string(line) + " 行"
                                 : "ID 为 " + id + " 的行（下载数据第 " + std::to_string(line) + " 行）";
    return table + "：" + row + "，列 " + t.column + " 的值“" + v + "”不是" + typeName(t.type) +
           "，无法存入本地数据库。";
}

} // namespace

std::vector<SelectItem> parseSelectList(const std::string& columnList)
{
    std::vector<SelectItem> items;
    // "*" gives an empty list, which importTableText reads as "take the columns from the header".
    if (trim(columnList) == "*")
        return items;
    for (std::string_view raw : splitList(columnList)) {
        std::string_view item = trim(raw);
        SelectItem it;
        std::string_view expr = item;
        std::size_t as = findAs(item);
        // The alias is the bare name after " As "; the expression is the text before it.
        if (as != std::string_view::npos) {
            expr = trim(item.substr(0, as));
            it.name = std::string(bareName(item.substr(as + 4)));
        }
        if (lower(expr) == "null") {
            it.kind = SelectItem::Kind::Null;
        } else if (expr.size() >= 2 && expr.front() == '\'' && expr.back() == '\'') {
            it.kind = SelectItem::Kind::Literal;
            std::string text;
            // Undoubles '' pairs inside the quoted literal.
            for (std::size_t i = 1; i + 1 < expr.size(); ++i) {
                text += expr[i];
                if (expr[i] == '\'')
                    ++i;
            }
            it.literal = text;
        } else if (double d = 0; !expr.empty() && parseNumber(expr, d)) {
            it.kind = SelectItem::Kind::Literal;
            it.literal = d;
        } else if (isIdentifier(bareName(expr))) {
            it.source = std::string(bareName(expr));
            // A plain column without an alias keeps its own name.
            if (it.name.empty())
                it.name = it.source;
        } else {
            throw Error("不支持的列表达式：" + std::string(item));
        }
        // Null and literals need an alias; "Null" on its own is rejected here.
        if (it.name.empty())
            throw Error("列表达式缺少列名：" + std::string(item));
        items.push_back(std::move(it));
    }
    return items;
}

std::size_t importTableText(db::Connection& conn, const std::string& table, const std::string& columnList,
                            std::string_view gbkBytes, const ImportOptions& options)
{
    // The size is checked before any conversion; the MB figure is rounded down.
    if (gbkBytes.size() > options.maxBytes)
        throw Error(table + "：下载的数据过大（" + std::to_string(gbkBytes.size() / (1024 * 1024)) + " MB），已停止导入。");
    if (trim(gbkBytes).empty())
        throw Error(table + "：下载的数据是空的，没有表头。");
    if (reply::isErrorText(gbkBytes)) {
        std::string_view first = reply::lines(gbkBytes).front();
        // The first line of the error reply is shown only when it is valid GBK.
        std::string shown = gbk::isValid(first) ? gbk::toUtf8(first) : std::string("error");
        throw Error(table + "：服务器返回错误：" + reply::shownText(shown));
    }
    std::string text;
    try {
        text = gbk::toUtf8(gbkBytes);
    } catch (const Error&) {
        throw Error(table + "：下载的数据不是有效的 GBK 文字。");
    }

    TextReader reader(text, table);
    std::vector<Field> fields;
    std::string scratch;
    // Leading blank lines are skipped, and the first record becomes the header.
    reader.nextRecord();
    reader.readRecord(fields);
    std::vector<std::string> header;
    for (const Field& f : fields)
        header.push_back(lower(bareName(fieldText(f, scratch))));

    std::vector<LocalColumn> local = localColumns(conn, table);
    auto localIndex = [&](const std::string& name) -> int {
        std::string key = lower(name);
        for (std::size_t i = 0; i < local.size(); ++i)
            if (lower(local[i].name) == key)
                return static_cast<int>(i);
        return -1;
    };
    auto headerIndex = [&](const std::string& name) -> int {
        std::string key = lower(name);
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == key)
                return static_cast<int>(i);
        return -1;
    };

    std::vector<SelectItem> items;
    try {
        items = parseSelectList(columnList);
    } catch (const Error& e) {
        throw Error(table + "：" + e.what());
    }
    // For "*", every header field becomes a column item under its own name.
    if (items.empty()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            SelectItem it;
            it.name = it.source = std::string(bareName(fieldText(fields[i], scratch)));
            items.push_back(std::move(it));
        }
    }
    std::vector<Target> targets;
    for (const SelectItem& it : items) {
        int li = localIndex(it.name);
        if (li < 0)
            throw Error(table + "：本地表没有列 " + it.name + "。");
        // Two items naming the same local column, such as "ID,id", are rejected before the INSERT
        // is built.
        for (const Target& t : targets)
            if (lower(t.column) == lower(local[static_cast<std::size_t>(li)].name))
                throw Error(table + "：列 " + it.name + " 出现了两次。");
        Target t;
        t.column = local[static_cast<std::size_t>(li)].name;
        t.type = local[static_cast<std::size_t>(li)].type;
        if (it.kind == SelectItem::Kind::Column) {
            // A column item must find its source in the header; constants need no header field.
            t.field = headerIndex(it.source);
            if (t.field < 0)
                throw Error(table + "：下载数据的表头没有列 " + it.source + "。");
        } else {
            t.constant = it.literal;
        }
        targets.push_back(std::move(t));
    }

    // Local columns missing from the list get their defaults from the table definition.
    std::string sql = "INSERT INTO " + quoteName(table) + " (";
    for (std::size_t i = 0; i < targets.size(); ++i)
        sql += (i ? "," : "") + quoteName(targets[i].column);
    sql += ") VALUES (";
    for (std::size_t i = 0; i < targets.size(); ++i)
        sql += i ? ",?" : "?";
    sql += ")";

    // Declared before the statement, so the statement is destroyed first and the rollback runs
    // with it already finalized.
    Savepoint save(conn);
    db::Statement insert(conn, sql);
    sqlite3_stmt* st = insert.handle();
    // sqlite3_reset keeps bindings, so these constant bindings stay for every row.
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].field < 0)
            bindValue(st, static_cast<int>(i + 1), targets[i].constant);

    // Per-column scratch (quotes undoubled, converted text): alive until the row's step.
    std::vector<std::string> unquoted(targets.size());
    std::vector<std::string> converted(targets.size());
    std::size_t rows = 0;
    const std::size_t width = header.size();
    // -1 when the header has no ID column.
    const int idField = headerIndex("ID");
    while (reader.nextRecord()) {
        // Taken before readRecord, which moves past the record's line breaks, so the message names
        // the line where the record starts.
        long line = reader.line();
        reader.readRecord(fields);
        // Every record must have exactly as many fields as the header.
        if (fields.size() != width)
            throw Error(table + "：第 " + std::to_string(line) + " 行有 " + std::to_string(fields.size()) +
                        " 个值，表头有 " + std::to_string(width) + " 列。");
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            if (t.field < 0)
                continue;
            const Field& f = fields[static_cast<std::size_t>(t.field)];
            std::string_view v = fieldText(f, unquoted[i]);
            BoundValue b;
            // rowId uses the shared scratch rather than a column buffer, so building the message
            // leaves the bound texts untouched.
            if (!convertValue(v, f.quoted, t.type, b, converted[i]))
                throw Error(badValueMessage(table, line, rowId(fields, idField, scratch), t, v));
            int idx = static_cast<int>(i + 1);
            switch (b.kind) {
            case BoundValue::Kind::Null:
                sqlite3_bind_null(st, idx);
                break;
            case BoundValue::Kind::Integer:
                sqlite3_bind_int64(st, idx, b.integer);
                break;
            case BoundValue::Kind::Real:
                sqlite3_bind_double(st, idx, b.real);
                break;
            case BoundValue::Kind::Text:
                sqlite3_bind_text(st, idx, b.text.data(), static_cast<int>(b.text.size()), SQLITE_STATIC);
                break;
            }
        }
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE)
            throw Error(table + "：第 " + std::to_string(line) + " 行无法写入本地数据库：" + conn.lastError());
        // Resetting allows reuse; the field columns are bound again on the next row.
        sqlite3_reset(st);
        ++rows;
    }
    save.release();
    // The count of inserted records, without the header.
    return rows;
}

std::size_t importTableFile(db::Connection& conn, const std::string& table, const std::string& columnList,
                            const std::string& path, const ImportOptions& options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(table + "：无法读取文件 " + path + "。");
    in.seekg(0, std::ios::end);
    // The size is checked against maxBytes before the buffer is allocated.
    auto size = static_cast<std::size_t>(in.tellg());
    if (size > options.maxBytes)
        throw Error(table + "：下载的数据过大（" + std::to_string(size / (1024 * 1024)) + " MB），已停止导入。");
    in.seekg(0);
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw Error(table + "：无法读取文件 " + path + "。");
    return importTableText(conn, table, columnList, bytes, options);
}

} // namespace vanta::server
