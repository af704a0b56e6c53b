#pragma once
// Output names that never replace anything: the first free one of a row of
// candidates is claimed by creating an empty file there exclusively.
#include <QString>

#include <functional>

namespace tessivo::gui::detail {

// Whether any file-system entry (file, folder, link, broken link) has this path.
bool path_entry_exists(const QString& path);

// Claims the first free name of name_of(1), name_of(2), ... by creating an
// empty file there exclusively; a name taken between the check and the
// creation moves on to the next one. Returns the claimed path. before_claim
// runs before each creation attempt. Throws IoError
// "无法创建输出文件 <path>：<reason>" when a free name cannot be created.
QString claim_free_path(const std::function<QString(qint64 counter)>& name_of,
                        const std::function<void(const QString&)>& before_claim = {});

// Removes a claimed file that nothing has written yet.
void remove_unused_claim(const QString& path);

}  // namespace tessivo::gui::detail
