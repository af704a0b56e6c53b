#pragma once
// Reading a whole file into memory with a ceiling on what is read.
#include <QByteArray>
#include <QIODevice>

namespace tessivo::utils {

// Reads `device` from its position to its end, but never more than `limit`
// bytes. The buffer starts at the device's announced size, so an ordinary
// file is read in one piece without reserving the limit; a file that grows
// meanwhile is still cut off at the limit. Read errors are left in the
// device's error state.
QByteArray read_at_most(QIODevice& device, qint64 limit);

}  // namespace tessivo::utils
