#pragma once
// The error every evidence-store operation raises when SQLite fails: the file
// cannot be opened or created, is not a database, stays locked, the disk is
// full, a constraint is violated. The message is SQLite's own text.
#include "utils/errors.h"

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

private:
    int sqlite_code_;
};

}  // namespace tessivo::evidence
