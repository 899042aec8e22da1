#pragma once
// A PostgreSQL server for a test or benchmark that needs one whatever else runs: the one
// VANTA_TEST_POSTGRES names, or else a throwaway cluster (scripts/pg-throwaway.sh) for this
// object's life. While it lives VANTA_TEST_POSTGRES names it, so GatewayProcess uses it; the
// variable is put back as it was afterwards.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vanta::test {

class PostgresServer {
public:
    PostgresServer()
    {
        const char* given = std::getenv("VANTA_TEST_POSTGRES");
        saved_ = given ? given : "";
        if (!saved_.empty())
            return;
        char tmpl[] = "/tmp/vanta-pg.XXXXXX";
        if (!::mkdtemp(tmpl)) {
            failed_ = true;
            return;
        }
        dir_ = tmpl;
        const std::string cmd = std::string("bash ") + VANTA_SOURCE_DIR + "/scripts/pg-throwaway.sh start " + dir_;
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[512] = {};
        std::string url = p && std::fgets(buf, sizeof buf, p) ? buf : "";
        if (p)
            ::pclose(p);
        while (!url.empty() && (url.back() == '\n' || url.back() == ' '))
            url.pop_back();
        if (url.empty())
            failed_ = true;
        else
            ::setenv("VANTA_TEST_POSTGRES", url.c_str(), 1);
    }
    ~PostgresServer()
    {
        if (!saved_.empty())
            ::setenv("VANTA_TEST_POSTGRES", saved_.c_str(), 1);
        else
            ::unsetenv("VANTA_TEST_POSTGRES");
        if (!dir_.empty())
            (void)!std::system((std::string("bash ") + VANTA_SOURCE_DIR + "/scripts/pg-throwaway.sh stop " + dir_ + " >/dev/null 2>&1").c_str());
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // None was named and the throwaway cluster did not start (PostgreSQL is not installed).
    bool failed() const { return failed_; }

private:
    std::string saved_, dir_;
    bool failed_ = false;
};

} // namespace vanta::test
