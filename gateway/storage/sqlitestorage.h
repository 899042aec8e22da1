#pragma once
// The server database in one SQLite file: a connection per request, one writer at a time.
#include "storage.h"

#include <mutex>

namespace vanta::gateway {

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(std::string path);
    static void initialize(const std::string& path, const std::string& accountSet, bool force, bool demo, int scale);

    Target dialect() const override { return Target::SQLite; }
    std::shared_ptr<Database> connect(Access access) override;
    std::optional<StaffLogin> findLogin(const std::string& login) override;
    std::string tableQuery(const std::string& serverSql, const RequestLimits& limits) override;
    void runBatch(const std::vector<std::string>& statements, const RequestLimits& limits,
                  const SessionStaff* staff) override;
    std::string newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits) override;

private:
    std::unique_lock<std::timed_mutex> writeLock(const RequestLimits& limits);

    std::string path_;
    // Held open for the storage's life: SQLite checkpoints the WAL (with a sync) whenever its last
    // connection closes, which with a connection per request would be after every request.
    std::unique_ptr<Database> keeper_;
    std::timed_mutex writeMutex_; // one writer at a time: batches and new numbers
};

// Shared by both storages: the answer's text pieces.
namespace csv {
// A result column named by an expression rather than a name gets a plain name.
bool isPlainName(std::string_view name);
void appendText(std::string& out, const char* text, std::size_t len);
// Bytes appendText adds for the text.
std::size_t textBytes(const char* text, std::size_t len);
std::string tooLarge(const RequestLimits& limits);
// Makes room for more bytes of the answer before they are added: refused whole past the size cap,
// and reserved (for the answer and its GBK copy) before the text grows.
void ensureRoom(std::string& out, std::size_t more, const RequestLimits& limits);
// Throws the time limit's error once the request's deadline or a stop has come.
void checkTime(const RequestLimits& limits);
} // namespace csv

bool iequalsAscii(std::string_view a, std::string_view b);
std::string firstWord(std::string_view s);

} // namespace vanta::gateway
