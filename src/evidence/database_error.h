#pragma once
// The error every evidence-store operation raises when SQLite fails: the file
// cannot be opened or created, is not a database, stays locked, the disk is
// full, a constraint is violated. The message is SQLite's own text.
#include "utils/errors.h"

#include <QString>

#include <string>

namespace tessivo::evidence {

class DatabaseError : public tessivo::Error {
public:
    DatabaseError(int sqlite_code, const std::string& message)
        : tessivo::Error(tessivo::ErrorKind::Io, message), sqlite_code_(sqlite_code)
    {
    }
    // SQLite's extended result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
    int sqlite_code() const noexcept { return sqlite_code_; }
    // True when another connection held the database past the busy time-out
    // (SQLITE_BUSY = 5, SQLITE_LOCKED = 6, extended codes included).
    bool locked() const noexcept
    {
        const int primary = sqlite_code_ & 0xFF;
        return primary == 5 || primary == 6;
    }

private:
    int sqlite_code_;
};

// What the failure means for the user, in their words: a full disk, a
// read-only folder, a locked or damaged store; "本地存证库读写失败" for the rest.
QString database_error_reason(const DatabaseError& error);

}  // namespace tessivo::evidence
