#pragma once
// The dialog that confirms an accepted judicial-forensics request and says
// when the service will get in touch.
#include <QDialog>

namespace tessivo::gui {

class JudicialForensicsSuccessDialog : public QDialog {
    Q_OBJECT

public:
    explicit JudicialForensicsSuccessDialog(QWidget* parent = nullptr);

    // Builds the dialog over parent and runs it modally.
    static void show(QWidget* parent = nullptr);
};

}  // namespace tessivo::gui
