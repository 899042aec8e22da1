#pragma once
// The maintenance downloads over the table transfer: the gateway client, the session's gateway
// target and SQL.txt in the program folder.
#include "sync/maintenance.h"
#include "sync/tabletransfer.h"

namespace vanta::maintenance {

class TransferDownloads : public Downloads {
public:
    TransferDownloads(server::GatewayClient& client, const server::SessionLink& session, db::Connection& conn,
                      const std::string& programFolder)
        : transfer_(client, session, conn, programFolder)
    {
    }
    server::TableTransfer& transfer() { return transfer_; }

    void clearServerCopies() override { transfer_.clearServerCopies(); }
    std::string batch(const std::string& table, const std::string& columns, const std::string& condition) override
    {
        return transfer_.batch(table, columns, condition).line();
    }
    std::string statement(const std::string& table, const std::string& select) override
    {
        return transfer_.statement(table, select).line();
    }

private:
    server::TableTransfer transfer_;
};

} // namespace vanta::maintenance
