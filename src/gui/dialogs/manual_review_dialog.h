#pragma once
// The form in which the user asks the maker's specialists for a manual
// in-depth review of a tracing result: a contact and the request text. A
// complete form emits apply_requested with both texts trimmed; whoever runs
// the request puts the form into its busy state and hands it the outcome.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace tessivo::gui {

class ManualReviewDialog : public QDialog {
    Q_OBJECT

public:
    explicit ManualReviewDialog(QWidget* parent = nullptr);

    // Busy: the submit button is disabled and reads "提交中…"; both fields
    // stay editable.
    void set_submit_busy(bool busy);
    // The notice of an accepted request; the form is accepted afterwards.
    void show_submit_success();
    // The error box; the form stays open with the user's entries. Only a
    // request that never reached the server (network_failure) is told to
    // check the network; a refusal shows the server's reason alone.
    void show_submit_error(const QString& message, bool network_failure = false);

    QLineEdit* contact_input() const { return contact_input_; }
    QTextEdit* appeal_input() const { return appeal_input_; }
    QPushButton* submit_button() const { return submit_btn_; }

signals:
    void apply_requested(const QString& contact_info, const QString& appeal_text);

private:
    void on_submit();

    QLineEdit* contact_input_ = nullptr;
    QTextEdit* appeal_input_ = nullptr;
    QPushButton* submit_btn_ = nullptr;
};

}  // namespace tessivo::gui
