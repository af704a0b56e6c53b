#pragma once
// The modal window that closes a successful single-image evidence run: the
// evidence identifier and the written copy, with copy buttons, "打开文件夹"
// and the way to the certificate page. It reads and writes no stored data.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessivo::gui {

class SingleEvidenceSuccessDialog : public QDialog {
    Q_OBJECT

public:
    // Width in pixels to which the shown output path is elided in the middle.
    static constexpr int PATH_ELIDE_WIDTH = 420;
    // How long a copy button reads "已复制".
    static constexpr int FLASH_MS = 1500;

    SingleEvidenceSuccessDialog(const QString& cert_id, const QString& output_path,
                                QWidget* parent = nullptr);

    // Runs the dialog modally over parent; true exactly when the user chose
    // "前往存证证书管理". Hides QWidget::show: the dialog is only shown modally.
    static bool show(QWidget* parent, const QString& cert_id, const QString& output_path);

    const QString& cert_id() const { return cert_id_; }
    const QString& output_path() const { return output_path_; }
    const QString& resolved_path() const { return resolved_path_; }
    // The resolved path in the system's native form: what is shown and copied.
    const QString& full_path() const { return full_path_; }
    bool open_evidence_page() const { return open_evidence_page_; }

    // Shows text on the button and puts restore back FLASH_MS later (if the
    // button still exists then).
    static void flash_button(QPushButton* button, const QString& text, const QString& restore);

private slots:
    void on_copy_cert_id();
    void on_copy_path();
    void on_open_folder();
    void on_go_evidence_page();

private:
    QVBoxLayout* build_labeled_row(QWidget* parent, const QString& caption, const QString& value,
                                   const QString& value_object_name, const QString& copy_label,
                                   void (SingleEvidenceSuccessDialog::*on_copy)());
    QPushButton* mini_button(QWidget* parent, const QString& text,
                             void (SingleEvidenceSuccessDialog::*handler)());
    void refresh_path_elide();

    QString cert_id_;
    QString output_path_;
    bool open_evidence_page_ = false;
    QString resolved_path_;
    QString full_path_;
    QLabel* path_label_ = nullptr;
    QPushButton* copy_path_btn_ = nullptr;
    QPushButton* copy_cert_btn_ = nullptr;
};

}  // namespace tessivo::gui
