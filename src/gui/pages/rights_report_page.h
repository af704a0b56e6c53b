#pragma once
// The rights report page: the original image on the left, the suspect copy
// on the right, the agreement box and one button that asks for the report.
// The page checks and starts nothing itself: RightsReportWorkflow reads its
// inputs and shows busy state, progress and status on it. While busy, the
// two drop zones refuse new picks, so none is lost to the run's reset.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessivo::gui {

class DropZone;
class StyledCheckBox;

class RightsReportWidget : public QWidget {
    Q_OBJECT

public:
    static const QString GUIDE_TEXT;
    static const QString AGREEMENT_TEXT;
    static const QString IDLE_BUTTON_TEXT;  // "开始双向溯源分析并出具 PDF 技术分析报告"
    static const QString BUSY_BUTTON_TEXT;  // "正在双向溯源分析并生成 PDF，请稍候…"
    static const QString EMPTY_PATH_TEXT;   // "未选择图片"
    static const QString INITIAL_STATUS;    // "请上传左右两侧检材后点击上方按钮"

    explicit RightsReportWidget(QWidget* parent = nullptr);

    std::optional<QString> original_path() const;
    std::optional<QString> suspect_path() const;
    bool is_agreement_accepted() const;

    void set_busy(bool busy);
    bool is_busy() const { return busy_; }
    // Clamped to 0..100; does not show the bar.
    void set_progress(int percent);
    void set_status(const QString& text);
    // Both sides back to no image.
    void reset_uploads();

    // The label shows the first dropped path; an empty list changes nothing.
    static void on_file_dropped(const QStringList& paths, QLabel* label);

    DropZone* original_zone() const { return original_zone_; }
    DropZone* suspect_zone() const { return suspect_zone_; }
    QLabel* original_path_label() const { return original_path_label_; }
    QLabel* suspect_path_label() const { return suspect_path_label_; }
    StyledCheckBox* agreement_checkbox() const { return agreement_checkbox_; }
    QPushButton* generate_button() const { return generate_btn_; }
    QLabel* status_label() const { return status_label_; }
    QProgressBar* progress_bar() const { return progress_; }

signals:
    void generate_clicked();

private:
    QWidget* build_drop_column(const QString& title, const QString& hint, bool is_original);

    DropZone* original_zone_ = nullptr;
    QLabel* original_path_label_ = nullptr;
    DropZone* suspect_zone_ = nullptr;
    QLabel* suspect_path_label_ = nullptr;
    StyledCheckBox* agreement_checkbox_ = nullptr;
    QPushButton* generate_btn_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool busy_ = false;
};

}  // namespace tessivo::gui
