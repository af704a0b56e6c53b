#pragma once
#include <QString>

namespace tessivo::utils {

// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read in
// chunks of 1 MiB. Throws NotFoundError (missing file, folder) or IoError.
QString sha256_file(const QString& file_path);

}  // namespace tessivo::utils
