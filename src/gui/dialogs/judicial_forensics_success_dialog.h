#pragma once
// The dialog that confirms an accepted judicial-forensics request and says
// when the service will get in touch.
#include <QDialog>

namespace tessivo::gui {

class JudicialForensicsSuccessDialog : public QDialog {
    Q_OBJECT

public:
    explicit JudicialForensicsSuccessDialog(QWidget* parent = nullptr);

    // Builds the dialog over parent and runs it modally through the
    // prompter. It hides QWidget::show, and takes its parent always, so that
    // dialog.show() does not compile instead of running a second dialog.
    static void show(QWidget* parent);
};

}  // namespace tessivo::gui
