#pragma once
// The hint shown when an evidence run is submitted without an image. Its
// prompt runs it modally and then sends the keyboard focus to the drop zone
// of the page behind it.
#include <QDialog>

namespace tessivo::gui {

class EvidenceImageRequiredDialog : public QDialog {
    Q_OBJECT

public:
    explicit EvidenceImageRequiredDialog(QWidget* parent = nullptr);

    // Shows the hint over parent; afterwards focuses parent's drop zone when
    // parent is a DropZoneHost that has one. However the dialog is closed,
    // the end is the same.
    static void prompt(QWidget* parent = nullptr);
};

}  // namespace tessivo::gui
