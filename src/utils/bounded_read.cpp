/*
 * Fills one buffer in a loop and trims it to the bytes really received.
 */
#include "utils/bounded_read.h"

#include <algorithm>

namespace tessivo::utils {

QByteArray read_at_most(QIODevice& device, qint64 limit)
{
    constexpr qint64 GROWTH = 1 << 20;
    limit = std::max<qint64>(0, limit);
    const qint64 announced = device.isSequential() ? 0 : std::max<qint64>(0, device.size() - device.pos());
    QByteArray bytes;
    // One byte past the announced size shows the end without a second buffer.
    bytes.resize(static_cast<qsizetype>(std::min(limit, announced + 1)));
    qint64 filled = 0;
    while (filled < limit) {
        // Reached when the announced size was too low or unknown: from 1 MiB on, the buffer
        // doubles until the limit.
        if (filled == bytes.size())
            bytes.resize(static_cast<qsizetype>(std::min(limit, filled + std::max(GROWTH, filled))));
        const qint64 got = device.read(bytes.data() + filled, bytes.size() - filled);
        // End of data and a read error both stop here; bytes already read are still returned.
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(static_cast<qsizetype>(filled));
    return bytes;
}

}  // namespace tessivo::utils
