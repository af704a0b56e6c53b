/*
 * Runs raw SQL over one SQLite connection held for the object's lifetime. Statements run in turn
 * and their rows are gathered as text; errors become test failures, except in try_exec, which
 * returns the code.
 */
#include "raw_database.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tessivo::evidence::test {

RawDatabase::RawDatabase(const QString& path)
{
    const int code = sqlite3_open(QFile::encodeName(path).constData(), &db_);
    EXPECT_EQ(code, SQLITE_OK) << "cannot open " << path.toStdString();
}

RawDatabase::~RawDatabase()
{
    sqlite3_close(db_);
}

Rows RawDatabase::query(const std::string& sql)
{
    Rows rows;
    const char* tail = sql.c_str();
    while (tail != nullptr && *tail != '\0') {
        sqlite3_stmt* stmt = nullptr;
        // Moves tail past the statement just compiled, which is how the loop reaches the next one
        // in the same string.
        int code = sqlite3_prepare_v2(db_, tail, -1, &stmt, &tail);
        if (code != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return rows;
        }
        // Blank text or a comment compiles to no statement, so there is nothing to step or
        // finalize.
        if (stmt == nullptr)
            continue;
        while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
            }
            rows.push_back(std::move(row));
        }
        if (code != SQLITE_DONE)
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
        sqlite3_finalize(stmt);
    }
    return rows;
}

int RawDatabase::try_exec(const std::string& sql)
{
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace tessivo::evidence::test
