#pragma once
// The rule for a part of a proposed file name that comes from server data
// (an evidence or task identifier): letters and digits of any script, "_"
// and "-" are kept, every other character becomes `replacement` (one per
// character, whatever its length in UTF-16) or is dropped when it is empty.
#include <QString>

namespace tessivo::gui {

QString safe_file_name_part(const QString& text, const QString& replacement = QString());

}  // namespace tessivo::gui
