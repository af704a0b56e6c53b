#pragma once
// Direct SQLite access for tests, independent of the store's own wrapper:
// run SQL on a database file and read result rows as text.
#include <QString>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tessivo::evidence::test {

using Rows = std::vector<std::vector<std::string>>;

class RawDatabase {
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs SQL; fails the current test on an error. NULL reads as "<null>".
    Rows query(const std::string& sql);
    void exec(const std::string& sql) { query(sql); }
    // Runs SQL and returns SQLite's result code instead of failing.
    int try_exec(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tessivo::evidence::test
