#pragma once
// Writing a finished report file in one step.
#include <QByteArray>
#include <QString>

namespace tessivo::report {

// Replaces path with data at once (temporary sibling + rename): on failure the
// old file stays as it was and no temporary file is left. Throws IoError;
// a refused write says "Permission denied".
void write_file_atomically(const QString& path, const QByteArray& data);

}  // namespace tessivo::report
