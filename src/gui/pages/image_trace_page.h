#pragma once
// The image-tracing page, the application's start page: on the left the
// thumbnail picker, the agreement and the start button; on the right the
// workstation with the progress bar, the page's own engine console, the
// report preview and the buttons acting on a finished report. An inner stack
// swaps the working view for the tracing history and back. What happens on
// a trace lives in ImageTraceWorkflow, which the page owns.
#include <QList>
#include <QString>
#include <QWidget>

#include "api_client/pay_api_client.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QThread;

namespace tessivo::gui {

class ImageTraceWorkflow;
class ManualReviewLauncher;
class QuarvoHistoryPage;
class QuarvoThumbPanel;
class StyledCheckBox;

class QuarvoPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int CONSOLE_MIN_HEIGHT = 140;
    static constexpr int CONSOLE_INITIAL_MAX_HEIGHT = 240;
    static constexpr int CONSOLE_MAX_HEIGHT = 280;
    // The console keeps its latest blocks; a message shows its first lines,
    // each cut to utils::SHOWN_LINE_CHARS characters.
    static constexpr int CONSOLE_MAX_BLOCKS = 500;
    static constexpr int CONSOLE_MESSAGE_LINES = 4;
    // The report preview shows the report's first lines and characters.
    static constexpr int PREVIEW_MAX_CHARS = 20000;
    static constexpr int PREVIEW_MAX_LINES = 1000;

    explicit QuarvoPage(const api_client::PayApiClient& api_client, QWidget* parent = nullptr);
    ~QuarvoPage() override;

    void show_trace_page();
    void show_history_page();
    // One plain-text paragraph at the end of the console, scrolled into view;
    // texts from the server are bounded here (lines and characters).
    void append_log(const QString& message);
    // The part of a message that append_log shows.
    static QString console_text(const QString& message);
    // Shows Markdown from the service in the preview: no raw HTML, no
    // resource loaded, links kept only when they are http(s) with a host.
    void show_report_preview(const QString& markdown);

    // The trace worker while it runs, else null: the window waits for it at close.
    QThread* running_trace_worker() const;

    ImageTraceWorkflow& workflow() const { return *workflow_; }
    // The manual-review request of the report on display.
    ManualReviewLauncher& manual_review() const { return *manual_review_; }
    const api_client::PayApiClient& api_client() const { return api_client_; }

    QStackedWidget* inner_stack() const { return inner_stack_; }
    QWidget* trace_panel() const { return trace_panel_; }
    QuarvoThumbPanel* thumb() const { return thumb_; }
    QPushButton* history_button() const { return history_btn_; }
    StyledCheckBox* agreement_checkbox() const { return agreement_checkbox_; }
    QPushButton* start_button() const { return start_btn_; }
    QProgressBar* progress() const { return progress_; }
    QTextEdit* console() const { return console_; }
    QTextEdit* report_preview() const { return report_preview_; }
    QLabel* preview_title() const { return preview_title_; }
    QWidget* action_bar() const { return action_bar_; }
    QPushButton* export_pdf_button() const { return btn_export_pdf_; }
    QPushButton* manual_review_button() const { return btn_manual_review_; }
    QPushButton* new_trace_button() const { return new_trace_btn_; }
    QuarvoHistoryPage* history_page() const { return history_page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_left_column();
    QWidget* build_right_panel();
    void sync_console_height();
    // Lays the action buttons out in one row, or in two where the bar is too
    // narrow for their texts side by side.
    void arrange_action_bar();

    api_client::PayApiClient api_client_;
    ImageTraceWorkflow* workflow_ = nullptr;
    ManualReviewLauncher* manual_review_ = nullptr;
    QStackedWidget* inner_stack_ = nullptr;
    QWidget* trace_panel_ = nullptr;
    QuarvoThumbPanel* thumb_ = nullptr;
    QPushButton* history_btn_ = nullptr;
    StyledCheckBox* agreement_checkbox_ = nullptr;
    QPushButton* start_btn_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTextEdit* console_ = nullptr;
    QTextEdit* report_preview_ = nullptr;
    QLabel* preview_title_ = nullptr;
    QWidget* action_bar_ = nullptr;
    QGridLayout* action_layout_ = nullptr;
    int action_arrangement_ = -1;  // rows and buttons of the last arrangement
    QPushButton* btn_export_pdf_ = nullptr;
    QPushButton* btn_manual_review_ = nullptr;
    QPushButton* new_trace_btn_ = nullptr;
    QuarvoHistoryPage* history_page_ = nullptr;
};

}  // namespace tessivo::gui
