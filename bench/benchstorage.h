#pragma once
// The storage a gateway bench runs on: SQLite, or PostgreSQL from VANTA_TEST_POSTGRES or else a
// throwaway cluster for the bench's life (tests/support/postgresserver.h). The tests' gateway
// fixture reads VANTA_TEST_POSTGRES, so the choice is made by setting it.
#include "support/postgresserver.h"

#include <cstdlib>
#include <memory>
#include <string>

class BenchStorage {
public:
    explicit BenchStorage(bool postgres)
    {
        const char* given = std::getenv("VANTA_TEST_POSTGRES");
        saved_ = given ? given : "";
        if (postgres)
            server_ = std::make_unique<vanta::test::PostgresServer>();
        else
            ::unsetenv("VANTA_TEST_POSTGRES");
    }
    ~BenchStorage()
    {
        server_.reset();
        if (!saved_.empty())
            ::setenv("VANTA_TEST_POSTGRES", saved_.c_str(), 1);
    }
    BenchStorage(const BenchStorage&) = delete;
    BenchStorage& operator=(const BenchStorage&) = delete;
    // PostgreSQL was asked for and did not start.
    bool failed() const { return server_ && server_->failed(); }

private:
    std::string saved_;
    std::unique_ptr<vanta::test::PostgresServer> server_;
};
