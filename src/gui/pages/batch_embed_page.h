#pragma once
// The batch embedding page: any number of product images in a drop zone,
// the signature to hide in them, the chain evidence option with its
// warning, the start button, a status line and a progress bar. The page
// only collects the inputs; BatchEmbedWorkflow runs the batch and drives the
// page. While a run holds the page its drop zone refuses picks and drops.
#include <QString>
#include <QWidget>

#include "gui/widgets/drop_selection_gate.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tessivo::gui {

class DropZone;
class StyledCheckBox;

class BatchEmbedPage : public QWidget, public DropSelectionGate {
    Q_OBJECT

public:
    static const QString IDLE_STATUS;  // "等待添加图片与专属标识"
    // What a start without images or without a signature asks for; the
    // status goes back to IDLE_STATUS once that is given.
    static const QString NEED_IMAGES_STATUS;     // "请先拖入待加密图片"
    static const QString NEED_SIGNATURE_STATUS;  // "请先输入专属防伪暗号"
    // Heights of the drop zone: its usual one, and the least it gives way to.
    static constexpr int DROP_MAX_HEIGHT = 220;
    static constexpr int DROP_MIN_HEIGHT = 120;

    explicit BatchEmbedPage(QWidget* parent = nullptr);

    bool accepts_drop_selection() const override { return !running_; }

    // Holds (true) or releases (false) the page for a run: the start button
    // and the drop zone's selection follow it.
    void set_running(bool running);
    bool running() const { return running_; }
    // Brings the status line and progress bar into sight, once the layout
    // has placed them, when the page sits in a scroll area too short for it.
    void reveal_progress();

    DropZone* drop_zone() const { return drop_zone_; }
    QLineEdit* secret_input() const { return secret_input_; }
    StyledCheckBox* blockchain_check() const { return blockchain_check_; }
    QLabel* blockchain_warning() const { return blockchain_warning_; }
    QPushButton* embed_button() const { return embed_btn_; }
    QLabel* status_label() const { return status_label_; }
    QProgressBar* progress_bar() const { return progress_; }
    QPushButton* secret_help_button() const { return secret_help_btn_; }
    QPushButton* blockchain_help_button() const { return blockchain_help_btn_; }

signals:
    void secret_input_help_clicked();
    void blockchain_evidence_help_clicked();
    void embed_clicked();

private slots:
    // The warning is shown exactly while the chain option is ticked.
    void on_blockchain_toggled(bool checked);
    // Drops the prompt of the status line that the given input answers.
    void clear_answered_prompt(const QString& prompt);

private:
    DropZone* drop_zone_ = nullptr;
    QLineEdit* secret_input_ = nullptr;
    StyledCheckBox* blockchain_check_ = nullptr;
    QLabel* blockchain_warning_ = nullptr;
    QPushButton* embed_btn_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* secret_help_btn_ = nullptr;
    QPushButton* blockchain_help_btn_ = nullptr;
    bool running_ = false;
};

}  // namespace tessivo::gui
