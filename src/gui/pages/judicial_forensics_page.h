#pragma once
// The judicial-forensics page ("云端可信数据保全"): a description of the
// cloud preservation service on one tab and the request form on the other.
// A complete form is handed to the host by submit_requested; the host sends
// it, drives the busy state and resets the form after success. The page
// never talks to the server.
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tessivo::gui {

class StyledCheckBox;

// The service description of the first tab.
QString judicial_forensics_service_html();

class JudicialForensicsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int FIELD_LABEL_WIDTH = 96;
    static inline const QString SUBMIT_BTN_TEXT = QStringLiteral("提交取证申请");

    explicit JudicialForensicsPage(QWidget* parent = nullptr);

    // The page's own style sheet; its rules reach only this page.
    static QString build_stylesheet();

    // Empties the address, contact and task fields; "网页截屏" is chosen again.
    void reset_form();
    // Busy: the submit button is disabled and reads "提交中…".
    void set_submit_busy(bool busy);
    // "视频" when the recording box is ticked, else "截屏" when the
    // screenshot box is, else "".
    QString selected_forensics_type() const;

    QTabWidget* tabs() const { return tabs_; }
    QLabel* service_detail_label() const { return service_detail_label_; }
    QLineEdit* url_input() const { return url_input_; }
    QLineEdit* contact_input() const { return contact_input_; }
    QLineEdit* task_input() const { return task_input_; }
    StyledCheckBox* type_web_checkbox() const { return type_web_cb_; }
    StyledCheckBox* type_video_checkbox() const { return type_video_cb_; }
    QPushButton* submit_button() const { return submit_btn_; }

signals:
    // A complete request: web address, task name, forensics type, contact.
    void submit_requested(const QString& web_url, const QString& title,
                          const QString& request_type, const QString& contact_info);

private:
    void on_submit();
    QWidget* build_service_tab();
    QWidget* build_form_tab();
    static QWidget* forensics_labeled_row(const QString& label_text, QWidget* field);

    QTabWidget* tabs_ = nullptr;
    QLabel* service_detail_label_ = nullptr;
    QLineEdit* url_input_ = nullptr;
    QLineEdit* contact_input_ = nullptr;
    QLineEdit* task_input_ = nullptr;
    StyledCheckBox* type_web_cb_ = nullptr;
    StyledCheckBox* type_video_cb_ = nullptr;
    QButtonGroup* type_group_ = nullptr;
    QPushButton* submit_btn_ = nullptr;
};

}  // namespace tessivo::gui
