#pragma once
// What the judicial-forensics page and its two dialogs share: the promised
// contact time. The dialogs are notices of the common notice frame.
#include <QString>

#include "gui/dialogs/notice_dialog_frame.h"

namespace tessivo::gui {

// Within how long the service contacts the applicant.
inline const QString FORENSICS_CONTACT_SLA = QStringLiteral("2 小时内");

}  // namespace tessivo::gui
