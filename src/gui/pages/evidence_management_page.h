#pragma once
// The evidence certificate page: every record of the local evidence database
// in one table row (fingerprint, file name, time, transaction hash) with a
// view and a download button. The page reads the local database only; the
// main window does all certificate work on the signals it emits.
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTableWidget;

namespace tessivo::gui {

class EvidenceManagementPage : public QWidget {
    Q_OBJECT

public:
    static const std::array<const char*, 6> COLUMNS;
    static constexpr int COL_SEQ = 0;
    static constexpr int COL_HASH = 1;
    static constexpr int COL_NAME = 2;
    static constexpr int COL_TIME = 3;
    static constexpr int COL_TX = 4;
    static constexpr int COL_ACTION = 5;
    // Sizes in pixels.
    static constexpr int ROW_MIN_HEIGHT = 52;
    static constexpr int SEQ_COL_WIDTH = 52;
    static constexpr int HASH_COL_WIDTH = 168;
    static constexpr int TIME_COL_WIDTH = 148;
    static constexpr int TX_COL_WIDTH = 132;
    static constexpr int ACTION_COL_WIDTH = 148;
    static constexpr int ACTION_BTN_WIDTH = 62;
    static constexpr int ACTION_BTN_HEIGHT = 28;
    // File names longer than this are shortened in the middle.
    static constexpr int NAME_MAX_LEN = 48;
    // Below this width of the file name column the other columns give up
    // the room their headers and cells do not need.
    static constexpr int NAME_COL_MIN_WIDTH = 140;
    // Point size of the two hash columns' monospace font.
    static constexpr int HASH_FONT_POINT_SIZE = 9;

    static const QString EMPTY_LIST_TEXT;

    explicit EvidenceManagementPage(QWidget* parent = nullptr);

    // Rebuilds the whole table from the evidence database. Errors of the
    // database propagate, after the table has been emptied.
    void reload_table();

    // The trimmed text whole when it has at most head + tail + 1 characters,
    // else its first head characters, "…" and its last tail characters.
    static QString compact_fingerprint(const QString& text, int head = 10, int tail = 8);
    // The trimmed text whole when it has at most max_len characters, else
    // max_len characters in all: the start, "…" and the end.
    static QString compact_middle(const QString& text, int max_len = 40);

    bool table_loaded() const { return table_loaded_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_label_; }
    QPushButton* refresh_button() const { return refresh_btn_; }
    // The monospace font of the two hash columns, picked so that a
    // shortened hash fits the fingerprint column.
    QFont hash_font() const;
    // TX_COL_WIDTH, or wider where the font needs it (Consolas fits, the
    // wider free faces do not) so that a shortened hash shows whole.
    int tx_column_width() const;
    // The hash font of a table too narrow for the fixed widths: small enough
    // that a shortened hash is no wider than the wider of the two hash
    // column headers.
    QFont narrow_hash_font() const;

signals:
    // (evidence identifier, fingerprint, stored certificate address or "").
    void view_certificate_requested(const QString& ev_id, const QString& file_hash,
                                    const QString& local_cert_url);
    // (evidence identifier, fingerprint, transaction hash, stored certificate address or "").
    void download_certificate_requested(const QString& ev_id, const QString& file_hash,
                                        const QString& tx_hash, const QString& local_cert_url);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fonts fitted to the columns and the width of the transaction
    // column. They depend on the faces installed and on the table's font and
    // style, not on its width, so they are fitted once and again only after
    // a font or style change.
    struct HashFonts {
        QFont regular;
        QFont narrow;
        int tx_width = 0;
    };
    const HashFonts& hash_fonts() const;
    // Fits the fonts anew at the next use and lays the columns out again.
    void refit_hash_fonts();
    void apply_column_widths();
    void apply_hash_font(const QFont& font);
    void clear_table_for_reload();
    QWidget* make_action_buttons(const QString& file_hash);
    void emit_view_certificate(const QString& file_hash);
    void emit_download_certificate(const QString& file_hash);
    void sync_action_row_height(int row);
    // reload_table for the page's own triggers (refresh button, show timer):
    // a database error ends the reload and is recorded, not shown.
    void reload_table_quietly();

    QLabel* summary_label_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool table_loaded_ = false;
    mutable std::optional<HashFonts> hash_fonts_;
    // Whether the hash cells carry the narrow font; none when they have not
    // been given one since the rows were made.
    std::optional<bool> rows_narrow_;
};

}  // namespace tessivo::gui
