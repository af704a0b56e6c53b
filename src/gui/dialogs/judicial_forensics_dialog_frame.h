#pragma once
// What the two dialogs of the judicial-forensics request share: the promised
// contact time and their layout (an icon beside a headline, a detail and an
// optional tip, above one "我知道了" button that accepts).
#include <QString>

class QDialog;

namespace tessivo::gui {

// Within how long the service contacts the applicant.
inline const QString FORENSICS_CONTACT_SLA = QStringLiteral("2 小时内");

struct ForensicsDialogTexts {
    const char* dialog_name;   // object name of the dialog
    QString window_title;
    int minimum_width = 460;
    QString icon;
    const char* icon_name;
    QString headline;
    const char* headline_name;
    QString detail;
    const char* detail_name;
    QString tip = {};            // no tip label when empty
    const char* tip_name = nullptr;
};

// Builds the modal dialog's contents; every text is shown as plain text.
void build_forensics_dialog(QDialog& dialog, const ForensicsDialogTexts& texts);

}  // namespace tessivo::gui
