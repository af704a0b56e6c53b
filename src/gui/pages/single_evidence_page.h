#pragma once
// The page of the quick single-image evidence run: one image in a drop zone,
// an optional signature of the user's own, a submit button, a status line
// and a progress bar. The page only collects and checks the inputs; the main
// window runs the workflow and drives the page through its state operations.
#include <QString>
#include <QWidget>

#include "gui/dialogs/drop_zone_host.h"
#include "gui/dialogs/signature_input_host.h"
#include "gui/widgets/drop_selection_gate.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tessivo::gui {

class DropZone;
class StyledCheckBox;

class SingleEvidencePage : public QWidget,
                           public DropSelectionGate,
                           public DropZoneHost,
                           public SignatureInputHost {
    Q_OBJECT

public:
    static const QString HERO_TEXT;             // "极速快捷存证通道"
    static const QString DEFAULT_READY_STATUS;  // the status line at rest
    // The drop zone is at most DROP_MAX_HEIGHT high and takes the page's
    // free height first; on a short window it gives way down to
    // DROP_MIN_HEIGHT instead of pushing the controls below over it.
    static constexpr int DROP_MIN_HEIGHT = 90;
    static constexpr int DROP_MAX_HEIGHT = 240;

    explicit SingleEvidencePage(QWidget* parent = nullptr);

    // False while a run holds the page: the drop zone then refuses picks and drops.
    bool accepts_drop_selection() const override;
    DropZone* drop_zone() const override { return drop_zone_; }

    // The run's 10-character payload: the signature when the box is ticked,
    // else the normalised fallback text (WM00000000 for an empty one).
    QString resolve_watermark_payload(const QString& fallback_text = QString()) const;

    // Locks (true) or releases (false) the page.
    void set_busy(bool busy);
    // Shows percent, clamped to 0..100.
    void set_progress(int percent);
    void set_status(const QString& text) override;
    void restore_ready_status();
    // Empty selection, empty signature, box unticked, input disabled.
    void clear_workflow_inputs();
    // After success: released, every input cleared (again on the next turn of the event loop).
    void reset_to_idle();
    // After a run that did not succeed: released, the inputs kept.
    void end_workflow_busy();

    bool workflow_locked() const { return workflow_locked_; }

    // SignatureInputHost: what the signature prompt needs of the page.
    QWidget* signature_host_widget() override { return this; }
    QAbstractButton* signature_check() const override;
    QLineEdit* signature_input() const override { return signature_input_; }

    StyledCheckBox* signature_check_box() const { return signature_check_; }
    QWidget* signature_hint_row() const { return sig_hint_row_; }
    QPushButton* submit_button() const { return submit_btn_; }
    QLabel* status_label() const { return status_label_; }
    QProgressBar* progress_bar() const { return progress_; }

signals:
    void signature_help_clicked();
    // The submit checks passed; carries the selected image.
    void submit_clicked(const QString& image_path);

private slots:
    void on_signature_check_toggled(bool checked);
    void on_submit_clicked();

private:
    QLabel* hero_label_ = nullptr;
    DropZone* drop_zone_ = nullptr;
    QWidget* signature_section_ = nullptr;
    StyledCheckBox* signature_check_ = nullptr;
    QWidget* sig_hint_row_ = nullptr;
    QLineEdit* signature_input_ = nullptr;
    QPushButton* submit_btn_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* footer_label_ = nullptr;
    bool workflow_locked_ = false;
};

}  // namespace tessivo::gui
