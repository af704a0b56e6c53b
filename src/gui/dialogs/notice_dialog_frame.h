#pragma once
// The frame of the application's own notices (the judicial-forensics hint
// and success, the failed PDF export): an icon beside a headline, a detail
// and an optional tip, an optional technical text beneath (selectable, so
// that it can be copied for support), above one default "我知道了" button
// that accepts. Every text is shown as plain text.
#include <QString>

class QDialog;

namespace tessivo::gui {

struct NoticeDialogTexts {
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
    QString tech = {};           // no technical label when empty
    const char* tech_name = nullptr;
    int section_spacing = 18;    // between the icon row, the technical text and the button
};

// Builds the modal dialog's contents.
void build_notice_dialog(QDialog& dialog, const NoticeDialogTexts& texts);

}  // namespace tessivo::gui
