#pragma once
// The dialog that presents a newer version: both versions, the release notes
// as plain text and a button that opens the installer's address in the
// browser. A forced update has no skip button, and every way of closing it
// (Escape, the window's close button) counts as the choice to quit the
// application; the dialog only records that choice, and whoever ran it ends
// the application in an orderly way.
#include <QDialog>
#include <QString>

#include "utils/json_helpers.h"

namespace tessivo::gui {

class SoftwareUpdateDialog : public QDialog {
    Q_OBJECT

public:
    SoftwareUpdateDialog(const utils::Json& update_info, const QString& current_version,
                         QWidget* parent = nullptr);

    bool force_update() const { return force_update_; }
    // The installer's address, trimmed; "" when the information has none.
    const QString& download_url() const { return download_url_; }
    // True once the user closed a forced update: the application must end.
    bool quit_requested() const { return quit_requested_; }

public slots:
    // Opens the download address in the browser; warns when there is none or
    // it is no http or https address with a host. The dialog stays open.
    void on_download_clicked();
    // Every way of closing ends here (the close button through
    // QDialog::closeEvent), so it is where a forced update asks to quit.
    void reject() override;

private:
    bool force_update_ = false;
    QString download_url_;
    bool quit_requested_ = false;
};

}  // namespace tessivo::gui
