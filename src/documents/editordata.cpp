#include "documents/editordata.h"

#include "documents/goodsstock.h"

#include <charconv>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>

namespace vanta::documents {

namespace {

std::optional<std::int64_t> customerId(const std::string& text)
{
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, id);
    if (text.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return id;
}

// The lists' indexes are named before opening, so they are built in one pass as the rows come in.
// Both lists are big at a big shop and only read: compact storage.
void openCustomers(db::Dataset& kh, db::Connection& conn)
{
    kh.setCompactStorage(true);
    kh.addIndex("ID");
    kh.addIndex("会员卡号");
    kh.open(conn, kCustomerListSql);
}

void openGoods(db::Dataset& kcsp, db::Connection& conn, std::int64_t storeId)
{
    kcsp.setCompactStorage(true);
    kcsp.addIndex("条形码");
    kcsp.addIndex("ID");
    lists::openGoodsStock(kcsp, conn, storeId);
}

} // namespace

// A background reading: its thread and what it read, handed over under the lock.
struct EditorData::Pending {
    std::thread worker;
    std::mutex lock;
    std::function<db::Connection()> connect;
    std::int64_t storeId = 0;
    db::Dataset customers;
    db::Dataset goods;
    std::exception_ptr error;
};

EditorData::EditorData() = default;

EditorData::~EditorData()
{
    if (pending_ && pending_->worker.joinable())
        pending_->worker.join();
}

void EditorData::open(db::Connection& conn, std::int64_t storeId, const std::string& defaultCustomerId)
{
    finishLoading();
    lines.open(conn);
    openCustomers(Q_KH, conn);
    openGoods(Q_KCSP, conn, storeId);
    defaultCustomerId_ = defaultCustomerId;
    defaultCustomerName = customerName(defaultCustomerId);
}

void EditorData::openFirst(db::Connection& conn, const std::string& defaultCustomerId)
{
    lines.open(conn);
    defaultCustomerName.clear();
    defaultCustomerId_ = defaultCustomerId;
    if (auto id = customerId(defaultCustomerId)) {
        db::Statement st(conn, "Select 名称 From 客户信息 Where ID=? Order By rowid Limit 1");
        st.bind(1, *id);
        if (st.step() && !st.isNull(0))
            defaultCustomerName = st.text(0);
    }
}

void EditorData::loadListsInBackground(std::function<db::Connection()> connect, std::int64_t storeId,
                                       std::function<void()> ready)
{
    finishLoading();
    pending_ = std::make_unique<Pending>();
    Pending* p = pending_.get();
    p->connect = std::move(connect);
    p->storeId = storeId;
    p->worker = std::thread([p, ready = std::move(ready)] {
        try {
            db::Connection conn = p->connect();
            // A small page cache: the lists read in key order, and the program's peak memory
            // (the password check's own is large already) stays low while they come in.
            conn.setPageCacheKb(8192);
            openCustomers(p->customers, conn);
            openGoods(p->goods, conn, p->storeId);
        } catch (...) {
            std::lock_guard<std::mutex> hold(p->lock);
            p->error = std::current_exception();
        }
        if (ready)
            ready();
    });
}

void EditorData::finishLoading()
{
    if (!pending_)
        return;
    std::unique_ptr<Pending> p = std::move(pending_);
    if (p->worker.joinable())
        p->worker.join();
    if (p->error) {
        // The reading failed (the file busy or unreadable for a moment): it is tried again here,
        // and while that fails too every use tries again and shows why.
        try {
            db::Connection conn = p->connect();
            openCustomers(Q_KH, conn);
            openGoods(Q_KCSP, conn, p->storeId);
        } catch (...) {
            p->error = std::current_exception();
            pending_ = std::move(p);
            throw;
        }
    } else {
        Q_KH.takeRows(p->customers);
        Q_KCSP.takeRows(p->goods);
    }
    p.reset();
#ifdef __GLIBC__
    // What the reading thread used and freed goes back to the system instead of staying in its heap.
    malloc_trim(0);
#endif
    for (const auto& f : afterLoading)
        f();
}

bool EditorData::listsPending() const { return pending_ != nullptr; }

std::string EditorData::customerName(const std::string& customerId)
{
    auto id = documents::customerId(customerId);
    if (!id)
        return {};
    if (pending_) {
        if (customerId == defaultCustomerId_)
            return defaultCustomerName;
        finishLoading();
    }
    const int row = Q_KH.findRow({{"ID", *id}});
    return row > 0 ? Q_KH.row(row).asString("名称") : std::string();
}

void EditorData::close()
{
    finishLoading();
    lines.close();
    Q_KH.close();
    Q_KCSP.close();
}

} // namespace vanta::documents
