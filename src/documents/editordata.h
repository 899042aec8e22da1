#pragma once
// The session's datasets the document windows and the pickers share: the line and serial
// datasets of every kind, the customers Q_KH and the goods with stock Q_KCSP, all detached, and
// the default customer's name.
#include "documents/linedatasets.h"
#include "localdb/dataset.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vanta::documents {

inline constexpr const char* kCustomerListSql = "Select ID,客户分类ID,拼音首码,名称,助记码,会员卡号 From 客户信息";

struct EditorData {
    EditorData();
    ~EditorData();
    EditorData(const EditorData&) = delete;
    EditorData& operator=(const EditorData&) = delete;

    LineDatasets lines;
    db::Dataset Q_KH;   // customers: ID, 客户分类ID, 拼音首码, 名称, 助记码, 会员卡号
    db::Dataset Q_KCSP; // goods per warehouse of the store, with stock and last prices
    std::string defaultCustomerName;

    // Opens everything detached (Q_KCSP for the branch store) and looks up the default customer's
    // name.
    void open(db::Connection& conn, std::int64_t storeId, const std::string& defaultCustomerId);

    // The start of a session in two halves. First what a document window needs to show: the line
    // datasets and the default customer's name (read by its id, without the customer list).
    void openFirst(db::Connection& conn, const std::string& defaultCustomerId);
    // Then the big lists Q_KH and Q_KCSP for the pickers, read on a worker thread over a
    // connection of its own (connect runs there) into datasets of their own, indexes included.
    // The reading starts after delay (the first window is built and the first sale rung up
    // meanwhile without sharing the processor), or at once when finishLoading() wants the lists.
    // ready is called on the worker thread once they are read (or failed); the owner then calls
    // finishLoading() on its own thread to put them in place.
    void loadListsInBackground(std::function<db::Connection()> connect, std::int64_t storeId,
                               std::function<void()> ready = {},
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Waits for a background reading still under way and puts its rows into Q_KH and Q_KCSP
    // (their listeners, filters and handlers stay). Every user of the two lists calls it first, so
    // a scan that comes before the lists are in waits for them instead of being lost. A reading
    // that failed is tried again here, on this thread; when that fails too its error is thrown and
    // the next call tries again. Nothing to do when no reading was started or it is in place.
    void finishLoading();
    // Whether a background reading has not been put in place yet.
    bool listsPending() const;
    // Run by finishLoading once the lists are in place (the pickers put their filters back on).
    std::vector<std::function<void()>> afterLoading;

    // The 名称 of a customer id in Q_KH, or empty text. While Q_KH is still being read the
    // default customer's name is known already; any other id waits for the list.
    std::string customerName(const std::string& customerId);
    void close();

private:
    struct Pending;
    std::unique_ptr<Pending> pending_;
    std::string defaultCustomerId_; // the id defaultCustomerName belongs to
};

} // namespace vanta::documents
