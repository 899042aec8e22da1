#pragma once
// A temporary Ledo.db made from the shipped schema, and a scripted server link that records
// every request it receives.
#include "documents/savedocument.h"
#include "documents/serverlink.h"
#include "localdb/connection.h"
#include "localdb/localdatabase.h"

#include <deque>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace vanta::testing {

class TempLedoDb {
public:
    TempLedoDb()
    {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("vanta_save_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Ledo.db").string();
        std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/ledo_schema.sql");
        std::stringstream ss;
        ss << in.rdbuf();
        db::createLocalDatabase(path_, key(), ss.str());
    }
    ~TempLedoDb() { std::filesystem::remove_all(dir_); }
    // Plain file: keying costs a key derivation per opening, which only slows the tests down.
    static std::string key() { return ""; }
    db::Connection open() const { return db::Connection(path_, key()); }
    documents::LocalOpener opener() const
    {
        return [p = path_] { return db::Connection(p, key()); };
    }
    db::Value scalar(const std::string& sql, const std::vector<db::Value>& params = {}) const
    {
        auto c = open();
        return c.scalar(sql, params);
    }
    std::int64_t count(const std::string& sql, const std::vector<db::Value>& params = {}) const
    {
        return std::get<std::int64_t>(scalar(sql, params));
    }

private:
    std::filesystem::path dir_;
    std::string path_;
};

// Answers new-number and transaction requests from scripts; an empty script gives numbers
// kind + "-SRV-" + n and "0".
struct FakeServer {
    bool isOnline = true;
    bool failNumber = false;
    bool failTransaction = false;
    bool commitThenFail = false; // the batch commits, then the request fails (reply lost)
    bool failQuery = false;
    std::deque<std::string> numberReplies;      // taken first when not empty
    std::deque<std::string> transactionReplies; // taken first when not empty
    std::vector<std::string> numberRequests;
    std::vector<std::string> transactions;
    std::vector<std::string> queries;
    std::set<std::string> committed; // header numbers of the committed batches
    int counter = 0;

    // The number of a batch's header insert: the first quoted value.
    static std::string headerNumber(const std::string& statements)
    {
        auto v = statements.find("Values ('");
        if (v == std::string::npos)
            return {};
        v += 9;
        return statements.substr(v, statements.find('\'', v) - v);
    }

    documents::ServerLink link()
    {
        documents::ServerLink l;
        l.online = [this] { return isOnline; };
        l.goOffline = [this] { isOnline = false; };
        l.newNumber = [this](const std::string& kind) -> std::string {
            numberRequests.push_back(kind);
            if (failNumber)
                throw std::runtime_error("connection refused");
            if (!numberReplies.empty()) {
                auto r = numberReplies.front();
                numberReplies.pop_front();
                return r;
            }
            return kind + "-SRV-" + std::to_string(++counter);
        };
        l.transaction = [this](const std::string& statements) -> std::string {
            transactions.push_back(statements);
            if (failTransaction)
                throw std::runtime_error("connection reset");
            if (commitThenFail) {
                committed.insert(headerNumber(statements));
                throw std::runtime_error("connection reset after the commit");
            }
            if (!transactionReplies.empty()) {
                auto r = transactionReplies.front();
                transactionReplies.pop_front();
                if (r == "0")
                    committed.insert(headerNumber(statements));
                return r;
            }
            committed.insert(headerNumber(statements));
            return "0";
        };
        l.tableQuery = [this](const std::string& select) -> std::string {
            queries.push_back(select);
            if (failQuery)
                throw std::runtime_error("connection refused");
            const std::string key = "单据编号='";
            const auto at = select.find(key) + key.size();
            const std::string number = select.substr(at, select.find('\'', at) - at);
            return committed.count(number) ? "单据编号\r\n\"" + number + "\"\r\n" : "单据编号\r\n";
        };
        return l;
    }
};

// The statements of a recorded batch, split at the error jumps.
inline std::vector<std::string> splitBatch(const std::string& statements)
{
    std::vector<std::string> out;
    const std::string jump = " If @@Error>0 GoTo IsError";
    std::size_t pos = 0;
    while (true) {
        auto e = statements.find(jump, pos);
        if (e == std::string::npos)
            break;
        out.push_back(statements.substr(pos + 1, e - pos - 1)); // drop the leading blank
        pos = e + jump.size();
    }
    return out;
}

// A goods line in warehouse 1 (主仓库), unit 个, amount quantity × price.
inline documents::GoodsLine goodsLine(std::int64_t goodsId, const std::string& name, double qty, double price,
                                      double cost)
{
    documents::GoodsLine l;
    l.warehouseId = 1;
    l.warehouseName = "主仓库";
    l.goodsId = goodsId;
    l.goodsName = name;
    l.quantity = qty;
    l.unit = "个";
    l.price = price;
    l.cost = cost;
    l.amount = qty * price;
    return l;
}

} // namespace vanta::testing
