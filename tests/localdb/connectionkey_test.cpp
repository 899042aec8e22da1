// The page key derived once per passphrase and file salt: later connections open with it as a
// raw key and see the same data, another file (its own salt) and a wrong passphrase are not fooled.
#include "base/error.h"
#include "localdb/connection.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

using namespace vanta;
using namespace vanta::db;

TEST(ConnectionKey, KeptKeyOpensTheSameFileOnlyAndAWrongKeyStaysRefused)
{
    test::TempFolder dir;
    for (const char* name : {"a.db", "b.db"}) {
        Connection c = Connection::create(dir.file(name), "k1");
        c.exec(std::string("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('") + name + "');");
    }
    for (int round = 0; round < 3; ++round) { // first derived, then kept
        for (const char* name : {"a.db", "b.db"}) {
            Connection c(dir.file(name), "k1");
            EXPECT_EQ(c.scalar("SELECT v FROM t"), Value(std::string(name))) << round;
            Connection other = c.another(); // a reading thread's connection
            EXPECT_EQ(other.scalar("SELECT count(*) FROM t"), Value(std::int64_t(1)));
        }
        EXPECT_THROW(Connection(dir.file("a.db"), "k2"), Error) << round;
    }
    // Writes through a kept key are read back with the passphrase itself (same page key).
    {
        Connection c(dir.file("a.db"), "k1");
        c.exec("INSERT INTO t VALUES ('later')");
    }
    Connection fresh = Connection::create(dir.file("a.db"), "k1"); // the passphrase path
    EXPECT_EQ(fresh.scalar("SELECT count(*) FROM t"), Value(std::int64_t(2)));
    // A file replaced by another one (a new salt) under the same name opens with its own key.
    std::filesystem::remove(dir.file("b.db"));
    {
        Connection c = Connection::create(dir.file("b.db"), "k1");
        c.exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('new b');");
    }
    Connection b(dir.file("b.db"), "k1");
    EXPECT_EQ(b.scalar("SELECT v FROM t"), Value(std::string("new b")));
}
