#pragma once
// The tracing history: the latest tasks the tracing service keeps for this
// client (time, status, summary) and a fresh PDF export of each finished
// task. The list reloads every time the page is shown. At most one load and
// one export run at a time; both workers are children of the page.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QThread;

namespace tessivo::gui {

class QuarvoHistoryExportWorker;
class QuarvoHistoryLoadWorker;

class QuarvoHistoryPage : public QWidget {
    Q_OBJECT

public:
    static const QStringList COLUMNS;
    static constexpr int ROW_MIN_HEIGHT = 48;
    static constexpr int TIME_COL_WIDTH = 148;
    static constexpr int STATUS_COL_WIDTH = 72;
    static constexpr int ACTION_COL_WIDTH = 88;
    static constexpr int ACTION_BTN_WIDTH = 72;
    static constexpr int ACTION_BTN_HEIGHT = 28;
    // A summary cell and its tooltip show this many characters and lines.
    static constexpr int SUMMARY_SHOWN = 200;
    static constexpr int SUMMARY_LINES = 3;
    // An unknown status is shown with this many characters at most.
    static constexpr int STATUS_SHOWN = 24;

    explicit QuarvoHistoryPage(const api_client::PayApiClient& api_client,
                               QWidget* parent = nullptr);
    // A worker still running is asked to stop and given a short wait; one
    // that outlives it is released from the page instead of destroyed.
    ~QuarvoHistoryPage() override;

    // Starts one load unless one runs.
    void reload_table();
    // "%Y-%m-%d %H:%M" in local time; "—" for 0, negative or unconvertible.
    static QString format_time(long long ts);
    // The create_time rule: numbers cut toward zero, text holding a whole
    // number; 0 for anything else.
    static long long create_time_seconds(const utils::Json& value);
    // The label of a status key, the key itself (cut to one line of
    // STATUS_SHOWN characters) when unknown, "—" when empty.
    static QString status_label(const QString& status);

    // The workers still running, for the window's close handling.
    QList<QThread*> running_workers() const;

    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_label_; }
    QPushButton* refresh_button() const { return refresh_btn_; }
    QPushButton* back_button() const { return back_btn_; }

signals:
    void back_requested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void on_loaded(const nlohmann::ordered_json& items);
    void on_load_error(const QString& message);
    void on_load_worker_finished();
    QWidget* make_export_button(const QString& task_id);
    void on_export_clicked(const QString& task_id);
    void on_export_worker_finished();
    // Removes every row with its cell widgets and spans.
    void clear_table();
    void put_spanning_placeholder(const QString& text);
    void put_placeholder(int row, int column, const QString& text);

    api_client::PayApiClient api_client_;
    QPointer<QuarvoHistoryLoadWorker> load_worker_;
    QPointer<QuarvoHistoryExportWorker> export_worker_;
    QPushButton* back_btn_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace tessivo::gui
