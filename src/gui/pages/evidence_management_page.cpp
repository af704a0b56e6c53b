/*
 * Lists the stored evidence records in a table and passes on requests to view or download a
 * certificate. Each show event queues a reload and the refresh button runs the same one: it
 * empties the table, reads the store and builds the rows. Row buttons carry only the file hash; a
 * click reads the record again and sends its fields out in a signal. Column widths and the hash
 * font depend on each other, so resize, font and style changes all lead to apply_column_widths,
 * which uses the fonts cached in hash_fonts_ and the state kept in rows_narrow_.
 */
#include "gui/pages/evidence_management_page.h"

#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSizePolicy>
#include <QStyle>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "gui/widgets/plain_tooltip.h"
#include "platform/fonts.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

// The text cut to code points [from, from + count).
QString code_point_slice(const QList<uint>& code_points, qsizetype from, qsizetype count)
{
    // Cutting by code points keeps a character outside the basic plane whole, where cutting a
    // QString by index could split its surrogate pair.
    const QList<uint> part = code_points.mid(from, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
}

// The widest text either hash column shows: 10 characters, "…", 8.
QString widest_compact_hash()
{
    // In a monospaced face a zero is as wide as any other hash digit, so these 10 + 1 + 8 = 19
    // characters can stand for every shortened hash. The numbers have to follow the head and tail
    // used by compact_fingerprint.
    return QString(10, QLatin1Char('0')) + ELLIPSIS + QString(8, QLatin1Char('0'));
}

// What a cell's text leaves free of its width: the style's margin on both
// sides and the grid line.
int cell_chrome_width(const QTableWidget* table)
{
    // The extra pixel matches the text margin Qt's common style adds to this metric. With a metric
    // of 2 the margin is 3, and the cell loses 2 * 3 + 1 = 7 pixels.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return 2 * margin + 1;
}

// Store errors end in the log; the page itself shows no message for them.
void record_store_error(const char* where, const std::exception& error)
{
    qWarning().noquote() << "evidence page:" << where << "failed:" << QString::fromUtf8(error.what());
}

}  // namespace

// Header labels are assigned by position, so this order has to agree with the COL_ indexes.
const std::array<const char*, 6> EvidenceManagementPage::COLUMNS = {
    "序号", "原图指纹 (SHA-256)", "文件名", "存证时间", "交易哈希 (TxHash)", "操作"};

const QString EvidenceManagementPage::EMPTY_LIST_TEXT =
    QStringLiteral("暂无存证记录，请在「隐藏水印注入」或「极速快捷存证」完成上链后查看");

// Builds the page with an empty table and does not touch the store; the records come with the
// first reload.
EvidenceManagementPage::EvidenceManagementPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("evidencePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* toolbar = new QHBoxLayout();
    summary_label_ = new QLabel(QStringLiteral("共 0 条链上存证记录"), this);
    summary_label_->setObjectName(QStringLiteral("evidenceSummary"));
    toolbar->addWidget(summary_label_);
    toolbar->addStretch();
    refresh_btn_ = new QPushButton(QStringLiteral("刷新列表"), this);
    refresh_btn_->setObjectName(QStringLiteral("secondaryButton"));
    refresh_btn_->setCursor(Qt::PointingHandCursor);
    // The quiet variant keeps an exception of the store from leaving the slot into Qt's event
    // loop.
    connect(refresh_btn_, &QPushButton::clicked, this, [this] { reload_table_quietly(); });
    toolbar->addWidget(refresh_btn_);
    layout->addLayout(toolbar);

    table_ = new QTableWidget(0, static_cast<int>(COLUMNS.size()), this);
    table_->setObjectName(QStringLiteral("evidenceTable"));
    QStringList headers;
    for (const char* column : COLUMNS)
        headers << QString::fromUtf8(column);
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(false);
    table_->verticalHeader()->setVisible(false);
    table_->setShowGrid(true);
    table_->setWordWrap(false);
    // A cut file name keeps its start and its suffix, and shows one "…" only,
    // also where the name was already shortened in the middle.
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // New rows start at this height; sync_action_row_height raises those whose buttons need more.
    table_->verticalHeader()->setDefaultSectionSize(ROW_MIN_HEIGHT);
    table_->verticalHeader()->setMinimumSectionSize(ROW_MIN_HEIGHT);
    QHeaderView* header = table_->horizontalHeader();
    // The file name column alone takes up the free width. Fixed columns cannot be dragged by the
    // user, but setColumnWidth still changes them.
    header->setStretchLastSection(false);
    for (int column : {COL_SEQ, COL_HASH, COL_TIME, COL_TX, COL_ACTION})
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    header->setSectionResizeMode(COL_NAME, QHeaderView::Stretch);
    apply_column_widths();
    // The viewport is watched for its size, since that is the width the columns share. The table
    // and its header are watched for font and style changes, which alter the measured text.
    table_->viewport()->installEventFilter(this);
    table_->installEventFilter(this);
    header->installEventFilter(this);
    layout->addWidget(table_, 1);

    table_loaded_ = false;
}

// The fixed columns keep their widths while the file name column still has
// NAME_COL_MIN_WIDTH beside them. In a narrower table (the window at its
// minimum width) the hashes take a smaller face and each fixed column gives
// up, in proportion, the room that its header and its cells do not need, so
// the file name column does not vanish.
void EvidenceManagementPage::apply_column_widths()
{
    struct Column {
        int index;
        int width;
    };
    // The transaction column has no constant width here: tx_column_width may widen it to fit the
    // hash font.
    const std::array<Column, 5> columns = {{{COL_SEQ, SEQ_COL_WIDTH},
                                            {COL_HASH, HASH_COL_WIDTH},
                                            {COL_TIME, TIME_COL_WIDTH},
                                            {COL_TX, tx_column_width()},
                                            {COL_ACTION, ACTION_COL_WIDTH}}};
    std::array<int, 5> widths{};
    int wanted = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths[i] = columns[i].width;
        wanted += columns[i].width;
    }
    // The pixels missing for the full layout. With 700 wanted, a name minimum of 120 and a
    // viewport of 760, the excess is 60; zero or less means that everything fits.
    const int excess = wanted + NAME_COL_MIN_WIDTH - table_->viewport()->width();
    // A table that is not on screen has no reliable width yet, so it gets the full widths.
    const bool narrow = table_->isVisible() && excess > 0;
    // rows_narrow_ remembers which face the cells carry, and while empty it differs from both
    // values and forces a pass. The font must change before the measuring below, or the cells
    // would be measured in the old face.
    if (rows_narrow_ != narrow) {
        apply_hash_font(narrow ? narrow_hash_font() : hash_font());
        rows_narrow_ = narrow;
    }
    if (narrow) {
        // QTableWidget inherits sizeHintForColumn as a protected member; through the base class it
        // is public, and the virtual call still reaches the table's own version.
        const QAbstractItemView* view = table_;
        std::array<int, 5> spare{};
        int total_spare = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int index = columns[i].index;
            const int needed = std::max(table_->horizontalHeader()->sectionSizeHint(index),
                                        view->sizeHintForColumn(index));
            // A column that already needs more than its width has nothing to spare and is never
            // widened here.
            spare[i] = std::max(0, columns[i].width - needed);
            total_spare += spare[i];
        }
        // Testing total_spare also keeps the division below from dividing by zero.
        for (std::size_t i = 0; i < columns.size() && total_spare > 0; ++i) {
            // Each share is rounded up so that the sum covers the excess. With spares of 10, 30
            // and 20 and an excess of 20, the columns give 4, 10 and 7, together 21. When the
            // excess reaches the total spare, each gives all it has and the name column bears the
            // rest.
            const int given = excess >= total_spare
                                  ? spare[i]
                                  : (spare[i] * excess + total_spare - 1) / total_spare;
            widths[i] -= std::min(given, spare[i]);
        }
    }
    // The name column is left out, as its Stretch mode gives it whatever remains.
    for (std::size_t i = 0; i < columns.size(); ++i)
        table_->setColumnWidth(columns[i].index, widths[i]);
}

// Measures the fonts on first use and keeps them until refit_hash_fonts. The reference ends with
// that cache, so the accessors below return copies.
const EvidenceManagementPage::HashFonts& EvidenceManagementPage::hash_fonts() const
{
    if (!hash_fonts_) {
        const int chrome = cell_chrome_width(table_);
        HashFonts fonts;
        // The regular face is requested for the room inside the hash column, after margins and
        // grid line.
        fonts.regular = platform::fitting_monospace_font(widest_compact_hash(),
                                                         HASH_COL_WIDTH - chrome, HASH_FONT_POINT_SIZE);
        const QHeaderView* header = table_->horizontalHeader();
        // The headers need this room in any case, so a face fitted to it lets both hash columns
        // shrink as far as their headers allow.
        const int room = std::max(header->sectionSizeHint(COL_HASH), header->sectionSizeHint(COL_TX));
        fonts.narrow = platform::fitting_monospace_font(widest_compact_hash(), room - chrome,
                                                        HASH_FONT_POINT_SIZE);
        // Rounding up keeps the last fraction of a pixel: a text of 140.2 with a chrome of 7 needs
        // 148. TX_COL_WIDTH remains the lower bound.
        const double text = QFontMetricsF(fonts.regular).horizontalAdvance(widest_compact_hash());
        fonts.tx_width = std::max(TX_COL_WIDTH, static_cast<int>(std::ceil(text)) + chrome);
        hash_fonts_ = fonts;
    }
    return *hash_fonts_;
}

// Both states have to be cleared. With only the fonts reset, an unchanged narrow state would skip
// apply_hash_font and leave the old face in the cells.
void EvidenceManagementPage::refit_hash_fonts()
{
    hash_fonts_.reset();
    rows_narrow_.reset();
    apply_column_widths();
}

QFont EvidenceManagementPage::hash_font() const
{
    return hash_fonts().regular;
}

QFont EvidenceManagementPage::narrow_hash_font() const
{
    return hash_fonts().narrow;
}

// Touches only cells whose font differs, which spares needless item changes. Cells without an
// item, as in the row with the empty-list text, are skipped.
void EvidenceManagementPage::apply_hash_font(const QFont& font)
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        for (int column : {COL_HASH, COL_TX}) {
            QTableWidgetItem* item = table_->item(row, column);
            if (item && item->font() != font)
                item->setFont(font);
        }
    }
}

int EvidenceManagementPage::tx_column_width() const
{
    return hash_fonts().tx_width;
}

// Keeps the first head and last tail code points of the stripped text. With 10 and 8, a text of up
// to 19 stays whole, as cutting would not make it shorter, and a 64-digit hash becomes 19
// characters.
QString EvidenceManagementPage::compact_fingerprint(const QString& text, int head, int tail)
{
    const QString stripped = utils::strip_text(text);
    const QList<uint> code_points = stripped.toUcs4();
    if (code_points.size() <= head + tail + 1)
        return stripped;
    return code_point_slice(code_points, 0, head) + ELLIPSIS +
           code_point_slice(code_points, code_points.size() - tail, tail);
}

// Here max_len, which has to be at least 1, includes the ellipsis. With 10, keep is 9, split into
// 4 on the left and 5 on the right; the odd character goes to the end, where a file name has its
// suffix.
QString EvidenceManagementPage::compact_middle(const QString& text, int max_len)
{
    const QString stripped = utils::strip_text(text);
    const QList<uint> code_points = stripped.toUcs4();
    if (code_points.size() <= max_len)
        return stripped;
    const int keep = max_len - 1;
    const int left = keep / 2;
    const int right = keep - left;
    return code_point_slice(code_points, 0, left) + ELLIPSIS +
           code_point_slice(code_points, code_points.size() - right, right);
}

// Removes the span of the empty-list row so that it cannot cover a record later, then the button
// cells, then the rows with their items. Header labels and column settings stay.
void EvidenceManagementPage::clear_table_for_reload()
{
    table_->clearSpans();
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->removeCellWidget(row, COL_ACTION);
    table_->setRowCount(0);
}

// Makes the cell with both buttons for one record. They are tied to the file hash and not to a row
// number; setCellWidget then hands the cell to the table.
QWidget* EvidenceManagementPage::make_action_buttons(const QString& file_hash)
{
    auto* cell = new QWidget(table_);
    cell->setObjectName(QStringLiteral("evidenceActionCell"));
    cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignVCenter);

    const auto make_button = [cell](const QString& text, const QString& tooltip) {
        auto* button = new QPushButton(text, cell);
        button->setObjectName(QStringLiteral("tableActionButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFixedSize(ACTION_BTN_WIDTH, ACTION_BTN_HEIGHT);
        button->setToolTip(tooltip);
        return button;
    };
    QPushButton* view = make_button(QStringLiteral("查看"), QStringLiteral("查看证书"));
    QPushButton* download = make_button(QStringLiteral("下载"), QStringLiteral("下载证书"));
    // The hash is captured by value, because the records it came from are gone once reload_table
    // returns.
    connect(view, &QPushButton::clicked, this,
            [this, file_hash](bool) { emit_view_certificate(file_hash); });
    connect(download, &QPushButton::clicked, this,
            [this, file_hash](bool) { emit_download_certificate(file_hash); });
    layout->addWidget(view);
    layout->addWidget(download);
    layout->addStretch();
    return cell;
}

// Reads the record at the time of the click, so the signal carries its present fields. If the read
// throws, the error is logged and no signal is sent; if no record is found, the signal still goes
// out with the hash and empty id and address.
void EvidenceManagementPage::emit_view_certificate(const QString& file_hash)
{
    std::optional<evidence::EvidenceRecord> record;
    try {
        record = evidence::get_evidence_by_hash(file_hash);
    } catch (const std::exception& error) {
        record_store_error("reading the record for viewing", error);
        return;
    }
    if (!record) {
        emit view_certificate_requested(QString(), file_hash, QString());
        return;
    }
    emit view_certificate_requested(record->cert_id(), file_hash, record->cert_url());
}

// Has the same three outcomes as emit_view_certificate, with the transaction hash as an additional
// field.
void EvidenceManagementPage::emit_download_certificate(const QString& file_hash)
{
    std::optional<evidence::EvidenceRecord> record;
    try {
        record = evidence::get_evidence_by_hash(file_hash);
    } catch (const std::exception& error) {
        record_store_error("reading the record for downloading", error);
        return;
    }
    if (!record) {
        emit download_certificate_requested(QString(), file_hash, QString(), QString());
        return;
    }
    emit download_certificate_requested(record->cert_id(), file_hash, record->tx_hash(),
                                        record->cert_url());
}

// Has to run after setCellWidget, since it measures that widget. Buttons 28 pixels high give a
// cell of 32 with its margins and ask for a row of 38; ROW_MIN_HEIGHT is used when that is larger
// or when there is no widget.
void EvidenceManagementPage::sync_action_row_height(int row)
{
    QWidget* cell = table_->cellWidget(row, COL_ACTION);
    if (!cell) {
        table_->setRowHeight(row, ROW_MIN_HEIGHT);
        return;
    }
    table_->setRowHeight(row, std::max(ROW_MIN_HEIGHT, cell->sizeHint().height() + 6));
}

// Rebuilds the whole list and lets exceptions through; reload_table_quietly is the variant for
// slots and timers. The table is emptied before the store is read, so after an exception it has no
// rows.
void EvidenceManagementPage::reload_table()
{
    table_loaded_ = true;
    clear_table_for_reload();
    // An empty list returns early below, so this is the only width pass it gets.
    apply_column_widths();

    const std::vector<evidence::EvidenceRecord> records = evidence::list_evidence_records();
    const QString db_path = evidence::get_evidence_db_path();

    summary_label_->setText(QStringLiteral("共 ") + QString::number(records.size()) +
                            QStringLiteral(" 条链上存证记录"));
    summary_label_->setToolTip(plain_tooltip(
        QStringLiteral("本地档案：") + QDir::toNativeSeparators(db_path) +
        QStringLiteral("\n记录保存在本机，与链上证书一致；换电脑或删除该文件后需重新存证。")));

    const int column_count = static_cast<int>(COLUMNS.size());
    if (records.empty()) {
        // One row across all columns carries the text. It is enabled but not selectable, so it
        // does not behave like a record.
        table_->setRowCount(1);
        table_->setRowHeight(0, ROW_MIN_HEIGHT);
        auto* hint = new QTableWidgetItem(EMPTY_LIST_TEXT);
        hint->setTextAlignment(Qt::AlignCenter);
        hint->setFlags(Qt::ItemIsEnabled);
        table_->setItem(0, 0, hint);
        table_->setSpan(0, 0, 1, column_count);
        return;
    }

    // New cells start in the regular face; the width pass after the loop changes it if the table
    // is narrow.
    const QFont mono = hash_font();
    table_->setRowCount(static_cast<int>(records.size()));
    for (int row = 0; row < static_cast<int>(records.size()); ++row) {
        const evidence::EvidenceRecord& record = records[static_cast<std::size_t>(row)];

        // Numbers the rows in the order the store returned them; the number is not part of the
        // record.
        auto* seq = new QTableWidgetItem(QString::number(row + 1));
        seq->setTextAlignment(Qt::AlignCenter);
        seq->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);

        // The cell shows the shortened hash, the tooltip the complete one.
        auto* hash = new QTableWidgetItem(compact_fingerprint(record.file_hash()));
        hash->setToolTip(plain_tooltip(record.file_hash()));
        hash->setFont(mono);

        auto* name = new QTableWidgetItem(compact_middle(record.file_name(), NAME_MAX_LEN));
        name->setToolTip(plain_tooltip(record.file_name()));

        auto* time = new QTableWidgetItem(record.timestamp());

        auto* tx = new QTableWidgetItem(compact_fingerprint(record.tx_hash()));
        // The hash came from the server: the tooltip shows a bounded part of it.
        tx->setToolTip(plain_tooltip(utils::shown_text(record.tx_hash())));
        tx->setFont(mono);

        table_->setItem(row, COL_SEQ, seq);
        table_->setItem(row, COL_HASH, hash);
        table_->setItem(row, COL_NAME, name);
        table_->setItem(row, COL_TIME, time);
        table_->setItem(row, COL_TX, tx);
        table_->setCellWidget(row, COL_ACTION, make_action_buttons(record.file_hash()));
        sync_action_row_height(row);
    }
    // The width pass before the rows were built may have stored true. Without this reset a narrow
    // table would skip the font change and keep the wide face.
    rows_narrow_.reset();  // the new cells carry the regular font
    table_->clearSpans();
    // Only now can the widths take the cells' content into account.
    apply_column_widths();
    table_->viewport()->update();
}

// For callers that run straight from the event loop, where an exception must not escape.
void EvidenceManagementPage::reload_table_quietly()
{
    try {
        reload_table();
    } catch (const std::exception& error) {
        record_store_error("reloading the list", error);
    }
}

bool EvidenceManagementPage::eventFilter(QObject* watched, QEvent* event)
{
    // On a Resize event the viewport already has its new size, so its width can be used at once.
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        apply_column_widths();
    else if ((watched == table_ || watched == table_->horizontalHeader()) &&
             (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        refit_hash_fonts();
    // The events are only observed: the base class returns false, and they go on to their widgets.
    return QWidget::eventFilter(watched, event);
}

// Handles changes on the page itself. Such an event can arrive before the constructor has made the
// table, hence the test of table_.
void EvidenceManagementPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (table_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        refit_hash_fonts();
}

void EvidenceManagementPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs after the show has been handled, so the table is visible and apply_column_widths can
    // judge its width. With the page as context, the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { reload_table_quietly(); });
}

}  // namespace tessivo::gui
