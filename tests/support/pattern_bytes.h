#pragma once
// Bytes that are not all alike and repeat only every 256, for file and
// buffer tests. Header-only.
#include <QByteArray>

namespace tessivo::test {

inline QByteArray pattern_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

}  // namespace tessivo::test
