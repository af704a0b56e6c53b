#pragma once
// Output names that never replace anything: a name counts as taken while
// any file-system entry has it.
#include <QString>

namespace tessivo::gui::detail {

// Whether any file-system entry (file, folder, link, broken link) has this path.
bool path_entry_exists(const QString& path);

}  // namespace tessivo::gui::detail
