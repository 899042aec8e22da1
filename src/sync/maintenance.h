#pragma once
// The maintenance commands of the local data, without windows: re-initialisation with
// compaction, the incremental download, the stock and customer synchronisations and the clearing
// of local drafts. The menu commands and the `ledo` tool both run these; they add the
// confirmation, the busy window or progress bar, the timer and the message.
//
// Result texts break lines with "\n" wherever the message holds a carriage return: that is the
// line break a Qt message box and a terminal both show.
#include "localdb/connection.h"

#include <functional>
#include <memory>
#include <string>

namespace vanta::maintenance {

inline constexpr const char* kInitQuestion = "是否要初始化本地数据？";
inline constexpr const char* kInitBusy = "正在初始化本地数据，请等待...";
inline constexpr const char* kInitDone = "本地数据初始化成功。";
inline constexpr const char* kIncrementalQuestion = "是否要下载服务器最新增量数据到本地？";
inline constexpr const char* kIncrementalBusy = "正在下载服务器最新增量数据...";
inline constexpr const char* kIncrementalDone = "服务器最新增量数据已经下载到本地。";
inline constexpr const char* kStockQuestion = "是否要同步本地商品库存？";
inline constexpr const char* kStockBusy = "正在同步本地商品库存，请等待...";
inline constexpr const char* kStockDone = "本地商品库存同步成功。";
inline constexpr const char* kCustomersQuestion = "是否要同步本地客户信息？";
inline constexpr const char* kCustomersBusy = "正在同步本地客户信息，请等待...";
inline constexpr const char* kCustomersDone = "本地客户信息同步成功。";
inline constexpr const char* kClearQuestion = "是否要清空本地单据？";
inline constexpr const char* kClearDone = "本地单据已清空。";

// The table downloads of one command on one open connection; each returns its report line
// ("商品信息 250 条记录"). Failures throw.
class Downloads {
public:
    virtual ~Downloads() = default;
    // Empties every server copy table and adds the seed row of 仓库.
    virtual void clearServerCopies() = 0;
    virtual std::string batch(const std::string& table, const std::string& columns,
                              const std::string& condition) = 0;
    virtual std::string statement(const std::string& table, const std::string& select) = 0;
};

// Which session lookups a command reopens afterwards.
enum class Lookups {
    All,       // Q_QX (and the supplier hiding filter), Q_KH, Q_ZY, Q_ZH, Q_CK, Q_KCSP, Q_QQ, Q_KHJL
    Stock,     // Q_KCSP
    Customers, // Q_KH, Q_QQ
};

struct Filters {
    std::string business;
    std::string stock;
    std::string supplier;
    std::string supplierHiding;
};

struct Environment {
    std::string programFolder; // ends with a path separator
    std::string key;           // of Ledo.db and its compaction copy
    std::function<db::Connection()> openLocal;
    std::function<std::unique_ptr<Downloads>(db::Connection&)> downloads;
    // Gives the logged-in user's local row its password check value, after 职员信息 (set by the
    // session, which knows the login); may be empty.
    std::function<void(db::Connection&)> storeLogin;
    // Read when each download starts (the lookup refresh may set the supplier hiding filter).
    std::function<Filters()> filters;
    // Reopens the session's lookups on the open connection; may be empty.
    std::function<void(db::Connection&, Lookups)> refreshLookups;
    // Before each download: the table, its step (from 1) and the number of steps.
    std::function<void(const std::string& table, int step, int steps)> progress;
};

// Each download command runs as one transaction: a failure (gateway, a value that does not fit
// its column) leaves the local data exactly as it was before the command, and its error names the
// table (and the row and column of a bad value).

// Clears the server copies, downloads the whole initialisation list, gives the user's row its
// password check value, refreshes the lookups, closes the connection and compacts Ledo.db through
// a verified copy. Returns the message: the headline, an empty line, then one report line each.
std::string initialiseLocalData(const Environment& env);

// Prunes the old local documents, downloads the incremental list, refreshes the lookups.
std::string downloadIncrementalData(const Environment& env);

// Replaces 库存锁定, 商品库存, 综合库存 and 业务序列号 with the server's.
std::string synchroniseStock(const Environment& env);

// Replaces 客户信息 with the server's.
std::string synchroniseCustomers(const Environment& env);

// Called with each draft's number before the drafts go, in the same transaction: the numbering
// keeps the counters of local numbers that receipts may already carry, so none is made again.
using KeepNumber = std::function<void(db::Connection&, const std::string& number)>;
// Empties the five draft tables in one transaction; works offline.
void clearLocalDrafts(db::Connection& conn, const KeepNumber& keepNumber);
// Drafts not yet on the server (goods and money): the sales and payments clearing would lose.
int unsentDrafts(db::Connection& conn);
// The second question before clearing when unsent drafts would go with it (starts on No).
std::string clearUnsentQuestion(int unsent);

// Deletes local goods documents more than 30 days old when one younger than 30 days exists, and
// the same for money documents; the line tables follow their headers. today: "yyyy-mm-dd", empty
// for the local date.
void pruneOldDocuments(db::Connection& conn, const std::string& today = {});

// "\n"-joined lines; withLeadingBreak puts a break in front of every line.
std::string joinReport(const std::vector<std::string>& lines, bool withLeadingBreak);

} // namespace vanta::maintenance
