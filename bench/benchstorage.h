#pragma once
// The storage a gateway bench runs on: SQLite, or PostgreSQL from VANTA_TEST_POSTGRES or else a
// throwaway cluster (scripts/pg-throwaway.sh) for the bench's life. The tests' gateway fixture
// reads VANTA_TEST_POSTGRES, so the choice is made by setting it.
#include <cstdio>
#include <cstdlib>
#include <string>

class BenchStorage {
public:
    explicit BenchStorage(bool postgres)
    {
        const char* given = std::getenv("VANTA_TEST_POSTGRES");
        saved_ = given ? given : "";
        if (!postgres) {
            ::unsetenv("VANTA_TEST_POSTGRES");
            return;
        }
        if (!saved_.empty())
            return;
        char tmpl[] = "/tmp/vanta-pg.XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::string cmd = std::string("bash ") + VANTA_SOURCE_DIR + "/scripts/pg-throwaway.sh start " + dir_;
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[256] = {};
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
    ~BenchStorage()
    {
        if (!saved_.empty())
            ::setenv("VANTA_TEST_POSTGRES", saved_.c_str(), 1);
        else
            ::unsetenv("VANTA_TEST_POSTGRES");
        if (!dir_.empty())
            (void)!std::system((std::string("bash ") + VANTA_SOURCE_DIR + "/scripts/pg-throwaway.sh stop " + dir_).c_str());
    }
    BenchStorage(const BenchStorage&) = delete;
    BenchStorage& operator=(const BenchStorage&) = delete;
    // PostgreSQL was asked for and did not start.
    bool failed() const { return failed_; }

private:
    std::string saved_, dir_;
    bool failed_ = false;
};
