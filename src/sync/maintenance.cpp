/*
 * Builds the local data maintenance commands out of lists of download steps. Each step names a
 * local table and is either a batch (column list plus condition) or a full select statement.
 * runList feeds the steps in order to the Downloads object that the environment makes for the open
 * connection, and keeps one report line per step. Conditions are built from Filters read afresh
 * before every step. Each download command opens the local database, starts a transaction, empties
 * what it replaces, runs its list, commits and then refreshes the lookups; logged adds timing and
 * error logging around each command.
 */
#include "sync/maintenance.h"

#include "base/applog.h"
#include "base/sql.h"
#include "localdb/localdatabase.h"
#include "sync/servercopies.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace vanta::maintenance {

namespace {

namespace cols = servercopies::columns;

// One download of a command's list.
struct Step {
    // Batch hands table, columnsOrSelect and the condition text to Downloads::batch; Statement
    // hands only the condition's text, as the whole select, to Downloads::statement.
    enum class Form { Batch, Statement } form;
    std::string table;
    // Column list of a batch; left empty for a statement step.
    std::string columnsOrSelect;
    // Called with the filters current when the step starts; for a batch its text is passed as the
    // condition, for a statement it is the select itself. When empty, an empty string is passed.
    std::function<std::string(const Filters&)> condition;
};

Step batch(std::string table, std::string columns, std::function<std::string(const Filters&)> cond = {})
{
    return {Step::Form::Batch, std::move(table), std::move(columns), std::move(cond)};
}

Step statement(std::string table, std::function<std::string(const Filters&)> select)
{
    return {Step::Form::Statement, std::move(table), {}, std::move(select)};
}

// Customers not marked 停用, followed by the supplier and supplier hiding filter texts exactly as
// the session set them.
std::string customerCondition(const Filters& f)
{
    return " and 停用=0" + f.supplier + f.supplierHiding;
}

// Only stock rows with a nonzero quantity, then the stock filter text.
std::string stockCondition(const Filters& f)
{
    return " and 库存数量<>0" + f.stock;
}

std::string supplierCondition(const Filters& f)
{
    return f.supplier;
}

// Serials with 进出标记=0 only; the filters are not used.
std::string serialCondition(const Filters&)
{
    return " and 进出标记=0";
}

std::string permissionCondition(const Filters&)
{
    return cols::PermissionCondition;
}

// The recent document windows of the initialisation.
std::vector<Step> documentWindows()
{
    // The document headers come from the last 31 days, limited to 800 goods and 1000 money headers
    // and ordered by ID, with the business filter appended. The line queries join the headers on
    // 单据编号 over the same 31 days, take the first 1000 lines and have no filter appended.
    return {
        statement("进销单据",
                  [](const Filters& f) {
                      return "Select Top 800 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31" + f.business +
                             " Order By ID";
                  }),
        statement("进销单据明细",
                  [](const Filters&) {
                      return std::string("Select Top 1000 D.* From 进销单据明细 D,进销单据 M Where "
                                         "DateDiff(d,M.单据日期,GetDate())<31 and M.单据编号=D.单据编号 Order By D.ID");
                  }),
        statement("收付款单",
                  [](const Filters& f) {
                      return "Select Top 1000 * From 收付款单 Where DateDiff(d,单据日期,GetDate())<31" + f.business +
                             " Order By ID";
                  }),
        statement("收付款单明细",
                  [](const Filters&) {
                      return std::string("Select Top 1000 D.* From 收付款单明细 D,收付款单 M Where "
                                         "DateDiff(d,M.单据日期,GetDate())<31 and M.单据编号=D.单据编号 Order By D.ID");
                  }),
    };
}

// The same four stock tables, with the same column lists and conditions as in the initialisation
// list; synchroniseStock empties exactly these tables before running them.
std::vector<Step> stockSteps()
{
    return {
        batch("库存锁定", "*"),
        batch("商品库存", cols::GoodsStock, stockCondition),
        batch("综合库存", cols::StoreStock, stockCondition),
        batch("业务序列号", cols::Serials, serialCondition),
    };
}

// Sixteen batch steps followed by the four document window statements, so progress counts to 20.
std::vector<Step> initialisationList()
{
    std::vector<Step> list{
        batch("仓库", "*"),
        batch("常用分类明细", "*"),
        batch("价格方案", "*"),
        batch("客户分类", "*", supplierCondition),
        batch("客户信息", cols::Customers, customerCondition),
        batch("库存锁定", "*"),
        batch("门店信息", cols::Stores),
        batch("商品分类", "*"),
        batch("商品信息", cols::Goods),
        batch("商品库存", cols::GoodsStock, stockCondition),
        batch("综合库存", cols::StoreStock, stockCondition),
        batch("业务序列号", cols::Serials, serialCondition),
        batch("现金银行", "*"),
        batch("职员信息", cols::Staff),
        batch("权限", cols::Permissions, permissionCondition),
        batch("系统信息", cols::Switches),
    };
    // Appended after the batches, so the documents are downloaded last.
    for (Step& s : documentWindows())
        list.push_back(std::move(s));
    return list;
}

// Unlike the initialisation, this list leaves out 商品库存, 综合库存 and 业务序列号 and takes all four document
// tables as batches with no window. The business filter applies to the two header tables only; the
// line tables come unfiltered. That makes 17 steps.
std::vector<Step> incrementalList()
{
    auto businessCondition = [](const Filters& f) { return f.business; };
    return {
        batch("仓库", "*"),
        batch("常用分类明细", "*"),
        batch("价格方案", "*"),
        batch("客户分类", "*", supplierCondition),
        batch("客户信息", cols::Customers, customerCondition),
        batch("库存锁定", "*"),
        batch("门店信息", cols::Stores),
        batch("商品分类", "*"),
        batch("商品信息", cols::Goods),
        batch("现金银行", "*"),
        batch("职员信息", cols::Staff),
        batch("权限", cols::Permissions, permissionCondition),
        batch("系统信息", cols::Switches),
        batch("进销单据", "*", businessCondition),
        batch("进销单据明细", "*"),
        batch("收付款单", "*", businessCondition),
        batch("收付款单明细", "*"),
    };
}

Filters currentFilters(const Environment& env)
{
    // Without a filters callback every filter is empty, so the conditions keep only their fixed
    // parts.
    return env.filters ? env.filters() : Filters{};
}

// Runs a list in order; after is called with each table once its download is done.
std::vector<std::string> runList(const Environment& env, Downloads& d, const std::vector<Step>& list,
                                 const std::function<void(const std::string&)>& after = {})
{
    // A download that throws ends the loop, and the exception reaches the caller together with the
    // report lines gathered so far; after is never called for that table.
    std::vector<std::string> lines;
    const int steps = static_cast<int>(list.size());
    for (int i = 0; i < steps; ++i) {
        const Step& s = list[static_cast<std::size_t>(i)];
        // The step number starts at 1, so the last call reports steps of steps.
        if (env.progress)
            env.progress(s.table, i + 1, steps);
        // Read for each step, not once, so a change made during earlier steps appears in the
        // conditions of later ones.
        const Filters f = currentFilters(env);
        const std::string text = s.condition ? s.condition(f) : std::string();
        if (s.form == Step::Form::Batch)
            lines.push_back(d.batch(s.table, s.columnsOrSelect, text));
        else
            lines.push_back(d.statement(s.table, text));
        if (after)
            after(s.table);
    }
    return lines;
}

void refresh(const Environment& env, db::Connection& conn, Lookups which)
{
    if (env.refreshLookups)
        env.refreshLookups(conn, which);
}

std::string todayExpression(const std::string& today)
{
    // With no date given, the date comes from SQLite's local clock; otherwise the "yyyy-mm-dd"
    // text is used as a quoted literal.
    return today.empty() ? std::string("date('now','localtime')") : sql::quote(today);
}

} // namespace

// For the lines a and b this gives "\na\nb" with the leading break and "a\nb" without it; an empty
// list gives an empty string. Callers add a "\n" after their headline, so the leading break
// produces the empty line between the headline and the counts.
std::string joinReport(const std::vector<std::string>& lines, bool withLeadingBreak)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (withLeadingBreak || i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

namespace {

// Runs a command and logs its report (the downloaded row counts) or its error, with the time.
template <class Work>
std::string logged(const char* what, Work&& work)
{
    // Started before the work, so the logged time covers the whole command, including the failing
    // step when there is one.
    const applog::Timer timer;
    try {
        std::string report = work();
        applog::write(std::string(what) + " done in " + timer.elapsed() + ": " + report);
        return report;
    } catch (const std::exception& e) {
        applog::write(std::string(what) + " failed after " + timer.elapsed() + ": " + e.what());
        // The same exception goes on to the caller after it is logged; exceptions not derived from
        // std::exception pass through without a log line.
        throw;
    }
}

} // namespace

std::string initialiseLocalData(const Environment& env)
{
    return logged("download: 初始化本地数据", [&] {
    std::vector<std::string> lines;
    {
        // The inner scope closes the connection before compaction, which rebuilds and replaces the
        // database file.
        db::Connection conn = env.openLocal();
        {
            // One transaction: the clearing, every download and the user's password check value
            // land together, or the local data stays exactly as it was.
            db::Transaction tx(conn);
            auto d = env.downloads(conn);
            // The clearing happens inside the transaction, so a failed download also brings back
            // the old server copies.
            d->clearServerCopies();
            // storeLogin runs right after the 职员信息 download, so the user's row exists, and still
            // inside the transaction, so the check value is committed with the downloads.
            lines = runList(env, *d, initialisationList(), [&](const std::string& table) {
                if (table == "职员信息" && env.storeLogin)
                    env.storeLogin(conn);
            });
            // Reached only when every step succeeded; an exception thrown earlier leaves tx
            // uncommitted.
            tx.commit();
        }
        // Runs after the commit, on the same connection, so the lookups read the new data.
        refresh(env, conn, Lookups::All);
    }
    // The connection is closed: the file can be rebuilt and replaced.
    db::compactLocalDatabase(env.programFolder, env.key);
    // Headline, "\n", then the lines each with a leading break: headline, an empty line, one count
    // line per table.
    return std::string(kInitDone) + "\n" + joinReport(lines, true);
    });
}

void pruneOldDocuments(db::Connection& conn, const std::string& today)
{
    // Both ages are measured from julianday of today's date, which is midnight at the start of the
    // day.
    const std::string t = "julianday(" + todayExpression(today) + ")";
    db::Transaction tx(conn);
    // Goods documents count whole days between the dates.
    const std::string goodsAge = "(" + t + "-julianday(date(单据日期)))";
    // Pruning happens only when some goods document is younger than 30 days, so a database that
    // has gone unused for a long time keeps its last documents.
    if (std::get<std::int64_t>(conn.scalar("Select Count(*) From 进销单据 Where " + goodsAge + "<30")) > 0) {
        conn.execute("Delete From 进销单据 Where " + goodsAge + ">30");
        // Removes every line whose header is gone, including lines that had no header before the
        // pruning.
        conn.execute("Delete From 进销单据明细 Where 单据编号 Not In (Select 单据编号 From 进销单据)");
    }
    // Money documents subtract the date and time from the day's start.
    const std::string moneyAge = "(" + t + "-julianday(单据日期))";
    if (std::get<std::int64_t>(conn.scalar("Select Count(*) From 收付款单 Where " + moneyAge + "<30")) > 0) {
        conn.execute("Delete From 收付款单 Where " + moneyAge + ">30");
        conn.execute("Delete From 收付款单明细 Where 单据编号 Not In (Select 单据编号 From 收付款单)");
    }
    tx.commit();
}

namespace {

// Empties the tables together: all of them or none.
void deleteAll(db::Connection& conn, std::initializer_list<const char*> tables)
{
    db::Transaction tx(conn);
    for (const char* table : tables)
        conn.execute(std::string("Delete From ") + table);
    tx.commit();
}

// The end of every download command: run the steps, commit the caller's transaction (the
// clearing before and the downloads land together or not at all), refresh the lookups they feed,
// and report under the command's closing text.
std::string downloadAndRefresh(const Environment& env, db::Connection& conn, db::Transaction& tx,
                               const std::vector<Step>& steps, Lookups which, const char* done, bool withCounts)
{
    // The Downloads object is made on the connection that holds the caller's open transaction.
    auto d = env.downloads(conn);
    const auto lines = runList(env, *d, steps);
    // Committed before the refresh, so the lookups reopen on the committed data.
    tx.commit();
    refresh(env, conn, which);
    // withCounts decides whether an empty line separates the closing text from the count lines.
    return std::string(done) + "\n" + joinReport(lines, withCounts);
}

} // namespace

std::string downloadIncrementalData(const Environment& env)
{
    return logged("download: 下载增量数据", [&] {
        db::Connection conn = env.openLocal();
        db::Transaction tx(conn);
        // Uses the default empty date, so the age is measured against the local date.
        pruneOldDocuments(conn);
        // Of the tables in the incremental list, only 权限 and 系统信息 are emptied before it runs.
        deleteAll(conn, {"权限", "系统信息"});
        return downloadAndRefresh(env, conn, tx, incrementalList(), Lookups::All, kIncrementalDone, true);
    });
}

std::string synchroniseStock(const Environment& env)
{
    return logged("download: 同步商品库存", [&] {
        db::Connection conn = env.openLocal();
        db::Transaction tx(conn);
        // Empties exactly the four tables that stockSteps downloads, and only the stock lookups
        // are reopened afterwards.
        deleteAll(conn, {"库存锁定", "商品库存", "综合库存", "业务序列号"});
        return downloadAndRefresh(env, conn, tx, stockSteps(), Lookups::Stock, kStockDone, false);
    });
}

std::string synchroniseCustomers(const Environment& env)
{
    return logged("download: 同步客户信息", [&] {
        db::Connection conn = env.openLocal();
        db::Transaction tx(conn);
        deleteAll(conn, {"客户信息"});
        // A single step list: the same customer batch and condition as in the initialisation.
        return downloadAndRefresh(env, conn, tx, {batch("客户信息", cols::Customers, customerCondition)},
                                  Lookups::Customers, kCustomersDone, false);
    });
}

void clearLocalDrafts(db::Connection& conn, const KeepNumber& keepNumber)
{
    // The reading of numbers, the keepNumber calls and the deletion of all five tables share this
    // one transaction.
    db::Transaction tx(conn);
    // All numbers are collected and both select statements are finished before keepNumber runs on
    // the same connection. Drafts without a number are skipped, and a repeated number is passed
    // once for each draft that has it.
    std::vector<std::string> numbers;
    for (const char* drafts : {"进销草稿", "收付草稿"}) {
        db::Statement st(conn, std::string("Select 单据编号 From ") + drafts + " Where 单据编号 Is Not Null");
        while (st.step())
            numbers.push_back(st.text(0));
    }
    for (const std::string& number : numbers)
        keepNumber(conn, number);
    for (const char* table : {"进销草稿", "进销草稿明细", "收付草稿", "收付草稿明细", "序列号草稿"})
        conn.execute(std::string("Delete From ") + table);
    tx.commit();
}

int unsentDrafts(db::Connection& conn)
{
    // Drafts count as unsent while their 服务器 column is Null; the goods and money counts are added
    // together.
    return static_cast<int>(std::get<std::int64_t>(conn.scalar(
        "Select (Select Count(*) From 进销草稿 Where 服务器 Is Null) + (Select Count(*) From 收付草稿 Where 服务器 Is Null)")));
}

std::string clearUnsentQuestion(int unsent)
{
    return "本地还有 " + std::to_string(unsent) + " 张单据没有上传到服务器，清空后这些单据将丢失。是否仍要清空？";
}

} // namespace vanta::maintenance
