/*
 * Tells whether a path is occupied.
 */
#include "gui/workers/claimed_path.h"

#include <QFileInfo>

namespace tessivo::gui::detail {

bool path_entry_exists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a broken one.
    return info.exists() || info.isSymLink();
}

}  // namespace tessivo::gui::detail
