// The evidence certificate list: its table layout with an empty and a filled
// database, the shortened texts, reloads, and the row buttons that read the
// record again when clicked.
#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_window_fixture.h"
#include "gui/pages/evidence_management_page.h"
#include "support/qt_printers.h"
#include "support/temp_app_dir.h"
#include "utils/text_helpers.h"

namespace tessivo::test {
namespace {

using gui::EvidenceManagementPage;
using P = EvidenceManagementPage;

// Repeats the decimal digits of n and cuts the result to the 64 characters of a SHA-256 in hex: 2
// gives 64 twos, 12 gives "1212…". Numbers made of one repeated digit collide, so hash_of(1)
// equals hash_of(11); single digits keep the fingerprints distinct within a test.
QString hash_of(int n)
{
    return QString::number(n).repeated(64).left(64);
}

// An empty certificate number or transaction hash is replaced by a made-up one ("EV-7", or "0x"
// and 64 hex digits), so this helper cannot store a record that lacks them. The address has no
// such default and is stored as given. The number n sets both the fingerprint and the block
// height.
void add_record(int n, const QString& time, const QString& name, const QString& cert_id = QString(),
                const QString& tx = QString(), const QString& url = QString())
{
    evidence::insert_evidence_record({.file_hash = hash_of(n),
                                      .file_name = name,
                                      .cert_id = cert_id.isEmpty() ? "EV-" + QString::number(n) : cert_id,
                                      .tx_hash = tx.isEmpty() ? "0x" + QString("ab").repeated(32) : tx,
                                      .timestamp = time,
                                      .block_height = n,
                                      .cert_url = url});
}

// Members are built before SetUp runs, so the page is constructed before init_evidence_db has been
// called. Constructing the page must therefore not depend on the evidence table being there.
class EvidencePageTest : public ::testing::Test {
protected:
    void SetUp() override { evidence::init_evidence_db(); }

    // Finds the buttons through the cell widget of the action column: 0 is the view button, 1 the
    // download button, in the order of the cell's children. Gives null for a row without a cell
    // widget, such as the hint row, or when the cell does not hold exactly two buttons. Reloads
    // replace the cell widgets, so ask again after each one instead of keeping the pointer.
    QPushButton* row_button(int row, int which)
    {
        QWidget* cell = page_.table()->cellWidget(row, P::COL_ACTION);
        if (!cell)
            return nullptr;
        const auto buttons = cell->findChildren<QPushButton*>();
        return buttons.size() == 2 ? buttons[which] : nullptr;
    }

    // Declared before the page, so the temporary directory exists before the page is built and
    // outlives it on the way down.
    TempAppDir dir_;
    EvidenceManagementPage page_;
};

TEST_F(EvidencePageTest, FreshPageIsBuiltButNotLoaded)
{
    EXPECT_EQ(page_.objectName(), "evidencePage");
    EXPECT_FALSE(page_.table_loaded());
    EXPECT_EQ(page_.summary_label()->text(), "共 0 条链上存证记录");
    EXPECT_EQ(page_.summary_label()->objectName(), "evidenceSummary");
    EXPECT_EQ(page_.refresh_button()->text(), "刷新列表");
    EXPECT_EQ(page_.refresh_button()->objectName(), "secondaryButton");
    QTableWidget* table = page_.table();
    EXPECT_EQ(table->objectName(), "evidenceTable");
    EXPECT_EQ(table->rowCount(), 0);
    ASSERT_EQ(table->columnCount(), 6);
    const QStringList headers = {"序号", "原图指纹 (SHA-256)", "文件名", "存证时间", "交易哈希 (TxHash)", "操作"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_FALSE(table->wordWrap());
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), P::ROW_MIN_HEIGHT);
    EXPECT_EQ(table->verticalHeader()->minimumSectionSize(), P::ROW_MIN_HEIGHT);
    const QHeaderView* header = table->horizontalHeader();
    EXPECT_FALSE(header->stretchLastSection());
    EXPECT_EQ(header->sectionResizeMode(P::COL_NAME), QHeaderView::Stretch);
    // The transaction column is 132 wide, or as wide as this system's
    // monospace face needs for a shortened hash (never wider than the
    // fingerprint column, for which the face was picked).
    EXPECT_GE(page_.tx_column_width(), 132);
    EXPECT_LE(page_.tx_column_width(), 168);
    // The name column is missing here because it stretches over what the fixed ones leave. These
    // take 52 + 168 + 148 + 148 = 516 plus the transaction column, so 648 when that one is 132
    // wide.
    const std::pair<int, int> fixed[] = {{P::COL_SEQ, 52}, {P::COL_HASH, 168}, {P::COL_TIME, 148},
                                         {P::COL_TX, page_.tx_column_width()}, {P::COL_ACTION, 148}};
    for (const auto& [column, width] : fixed) {
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Fixed) << column;
        EXPECT_EQ(table->columnWidth(column), width) << column;
    }
}

TEST_F(EvidencePageTest, EmptyDatabaseShowsOneSpanningHintRow)
{
    page_.reload_table();
    EXPECT_TRUE(page_.table_loaded());
    QTableWidget* table = page_.table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->rowHeight(0), 52);
    // The hint spans as many columns as the table has; a new column means changing this number
    // too.
    EXPECT_EQ(table->columnSpan(0, 0), 6);
    QTableWidgetItem* hint = table->item(0, 0);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "暂无存证记录，请在「隐藏水印注入」或「极速快捷存证」完成上链后查看");
    EXPECT_EQ(hint->textAlignment(), int(Qt::AlignCenter));
    // Enabled but not selectable, so the hint cannot be picked like a record row.
    EXPECT_EQ(hint->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(table->cellWidget(0, P::COL_ACTION), nullptr);
    // The summary counts records, not table rows: it stays at 0 although the hint takes up one
    // row.
    EXPECT_EQ(page_.summary_label()->text(), "共 0 条链上存证记录");
    EXPECT_TRUE(page_.summary_label()->toolTip().contains(QDir::toNativeSeparators(evidence::get_evidence_db_path())));
}

TEST_F(EvidencePageTest, AHugeTransactionHashFromTheServerIsShownBounded)
{
    // Each text strains a different limit. The first is one line of 6 << 20 = 6291456 characters,
    // for the character limit; the second has 300000 line breaks in 900000 characters, for the
    // line limit.
    for (const QString& tx : {QString(6 << 20, QLatin1Char('f')), QStringLiteral("0x\n").repeated(300000)}) {
        // Both passes use number 7 and thus the same fingerprint. The row count of 1 in the second
        // pass holds only if this insert takes the place of the earlier record.
        add_record(7, "2026-12-01 09:00:00", "big_encrypted.png", QString(), tx);
        page_.reload_table();
        ASSERT_EQ(page_.table()->rowCount(), 1);
        const QString tip = page_.table()->item(0, P::COL_TX)->toolTip();
        // Counted in code points, not UTF-16 units, with room for one more than the limit.
        EXPECT_LE(utils::code_point_count(tip), utils::SHOWN_BOX_CHARS + 1);
        EXPECT_LE(tip.count(QLatin1Char('\n')), utils::SHOWN_BOX_LINES);
        // The cell has its own, much tighter bound than the tooltip, and it is measured in UTF-16
        // units.
        EXPECT_LE(page_.table()->item(0, P::COL_TX)->text().size(), 40);
    }
}

TEST_F(EvidencePageTest, FilledDatabaseListsNewestFirstWithShortenedTexts)
{
    // 64 characters with the ending, so over the limit of 48. The cell keeps the first 23 and the
    // last 24 around an ellipsis: 23 times n, then 20 times m and ".png".
    const QString long_name = QString("n").repeated(30) + QString("m").repeated(30) + ".png";
    add_record(1, "2026-12-01 09:00:00", "old_encrypted.png");
    add_record(2, "2026-12-03 09:00:00", long_name);
    evidence::insert_evidence_pending({.file_hash = hash_of(3), .file_name = "pending_encrypted.png"});
    page_.reload_table();

    QTableWidget* table = page_.table();
    ASSERT_EQ(table->rowCount(), 3);
    // A record row must not inherit the span that the hint row uses.
    EXPECT_EQ(table->columnSpan(0, 0), 1);
    EXPECT_EQ(page_.summary_label()->text(), "共 3 条链上存证记录");
    // The pending record was written now, so it is the newest.
    const QString expected_names[] = {"pending_encrypted.png", P::compact_middle(long_name, 48), "old_encrypted.png"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // The number is the position in the list as shown, so the newest record is 1 whatever
        // order the records were written in.
        EXPECT_EQ(table->item(row, P::COL_SEQ)->text(), QString::number(row + 1));
        EXPECT_EQ(table->item(row, P::COL_SEQ)->flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        EXPECT_EQ(table->item(row, P::COL_NAME)->text(), expected_names[row]);
        // The monospace face is picked by its width (Consolas where it is
        // installed); the page fit tests check that the hashes show whole.
        EXPECT_EQ(table->item(row, P::COL_HASH)->font(), page_.hash_font());
        EXPECT_EQ(table->item(row, P::COL_TX)->font(), page_.hash_font());
        EXPECT_TRUE(QFontInfo(page_.hash_font()).fixedPitch());
        EXPECT_LE(page_.hash_font().pointSizeF(), 9);
        EXPECT_GE(table->rowHeight(row), P::ROW_MIN_HEIGHT);
        QWidget* cell = table->cellWidget(row, P::COL_ACTION);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->objectName(), "evidenceActionCell");
        const auto buttons = cell->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), "查看");
        EXPECT_EQ(buttons[0]->toolTip(), "查看证书");
        EXPECT_EQ(buttons[1]->text(), "下载");
        EXPECT_EQ(buttons[1]->toolTip(), "下载证书");
        for (QPushButton* button : buttons) {
            EXPECT_EQ(button->objectName(), "tableActionButton");
            EXPECT_EQ(button->size(), QSize(62, 28));
            // This covers row 0 as well: a pending record can be viewed and downloaded from the
            // list although it has no transaction hash yet.
            EXPECT_TRUE(button->isEnabled());
        }
    }
    // Row 1: the whole values in the tooltips, shortened in the cells.
    EXPECT_EQ(table->item(1, P::COL_HASH)->text(), hash_of(2).left(10) + "\u2026" + hash_of(2).right(8));
    // The cell shows 10 + 1 + 8 = 19 characters of the fingerprint, so the tooltip is where the
    // full 64 can be read.
    EXPECT_EQ(table->item(1, P::COL_HASH)->toolTip(), hash_of(2));
    EXPECT_EQ(table->item(1, P::COL_NAME)->toolTip(), long_name);
    EXPECT_EQ(table->item(1, P::COL_TIME)->text(), "2026-12-03 09:00:00");
    EXPECT_EQ(table->item(1, P::COL_TX)->toolTip(), "0x" + QString("ab").repeated(32));
    // The pending record has an empty transaction cell.
    EXPECT_EQ(table->item(0, P::COL_TX)->text(), "");
}

TEST_F(EvidencePageTest, ReloadsLeaveNoSpanOrStaleButtonCells)
{
    // Loading the empty database first puts the six-column hint span in place. If the next reload
    // left it there, the first cell of the newest record would cover its whole row.
    page_.reload_table();
    add_record(1, "2026-12-01 09:00:00", "a.png");
    add_record(2, "2026-12-02 09:00:00", "b.png");
    page_.reload_table();
    EXPECT_EQ(page_.table()->columnSpan(0, 0), 1);
    ASSERT_EQ(page_.table()->rowCount(), 2);
    // Deleted straight in the database, so the page learns of it only through the reload that
    // follows.
    evidence::detail::connect()->execute("DELETE FROM evidence_records WHERE file_name = 'b.png'");
    page_.reload_table();
    ASSERT_EQ(page_.table()->rowCount(), 1);
    EXPECT_EQ(page_.table()->item(0, P::COL_NAME)->text(), "a.png");
    // Widgets released with deleteLater stay children of the table until their deferred delete
    // event is delivered. No event loop runs here, so the events are sent by hand; otherwise the
    // count below could still include cells of earlier loads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page_.table()->findChildren<QWidget*>("evidenceActionCell").size(), 1);
    evidence::detail::connect()->execute("DELETE FROM evidence_records");
    page_.reload_table();
    // Going from records back to none must set the span again, not just clear the rows.
    EXPECT_EQ(page_.table()->columnSpan(0, 0), 6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page_.table()->findChildren<QWidget*>("evidenceActionCell").size(), 0);
}

TEST_F(EvidencePageTest, ButtonsSendWhatTheDatabaseHoldsAtTheClick)
{
    add_record(1, "2026-12-01 09:00:00", "a.png", "EV-A", "TX-A");
    page_.reload_table();
    // The spies are attached before the first click and keep collecting, so the later clicks are
    // found at index 1.
    QSignalSpy view(&page_, &P::view_certificate_requested);
    QSignalSpy download(&page_, &P::download_certificate_requested);

    // The address is stored after the table was filled and there is no reload. It can reach the
    // signals only if the click looks the record up again by its fingerprint.
    evidence::update_evidence_cert_url(hash_of(1), "https://cert.example/a.pdf");
    row_button(0, 0)->click();
    row_button(0, 1)->click();
    ASSERT_EQ(view.count(), 1);
    EXPECT_EQ(view.at(0), (QVariantList{"EV-A", hash_of(1), "https://cert.example/a.pdf"}));
    ASSERT_EQ(download.count(), 1);
    // The download signal carries one value more than the view signal: the transaction hash, in
    // third place before the address.
    EXPECT_EQ(download.at(0), (QVariantList{"EV-A", hash_of(1), "TX-A", "https://cert.example/a.pdf"}));

    // The record goes but the row stays, as nothing reloads the table. A click still emits, with
    // the fingerprint known to the row and empty texts for everything that had to come from the
    // database.
    evidence::detail::connect()->execute("DELETE FROM evidence_records");
    row_button(0, 0)->click();
    row_button(0, 1)->click();
    EXPECT_EQ(view.at(1), (QVariantList{"", hash_of(1), ""}));
    EXPECT_EQ(download.at(1), (QVariantList{"", hash_of(1), "", ""}));
}

TEST_F(EvidencePageTest, DatabaseErrorEmptiesTheTableAndKeepsTheSummary)
{
    add_record(1, "2026-12-01 09:00:00", "a.png");
    // This successful load sets the count of 1 that the summary has to keep through the failure
    // below.
    page_.reload_table();
    evidence::detail::connect()->execute("DROP TABLE evidence_records");
    // Called directly, the reload passes the database error on to its caller, so new callers have
    // to catch it.
    EXPECT_ANY_THROW(page_.reload_table());
    // The old row is gone although the read failed, so no buttons are left for a record that could
    // not be read. The summary still tells the result of the last good read.
    EXPECT_EQ(page_.table()->rowCount(), 0);
    EXPECT_EQ(page_.summary_label()->text(), "共 1 条链上存证记录");
    EXPECT_TRUE(page_.table_loaded());
    // The page's own triggers swallow the error: no exception reaches the event loop.
    page_.refresh_button()->click();
    QSignalSpy view(&page_, &P::view_certificate_requested);
    EXPECT_EQ(view.count(), 0);
}

TEST_F(EvidencePageTest, EveryShowReadsTheListAgain)
{
    page_.show();
    // The page is given up to two seconds of running events to load, so the test does not demand
    // that the list is filled by the time show() returns.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page_.table_loaded(); }, 2000));
    EXPECT_EQ(page_.table()->columnSpan(0, 0), 6);
    add_record(1, "2026-12-01 09:00:00", "late.png");
    page_.hide();
    page_.show();
    // The row count alone proves nothing, since the hint row also makes it 1. An item in the name
    // column tells a record row from the hint, which spans all columns from column 0.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page_.table()->rowCount() == 1 && page_.table()->item(0, P::COL_NAME); }, 2000));
    EXPECT_EQ(page_.table()->item(0, P::COL_NAME)->text(), "late.png");
    add_record(2, "2026-12-02 09:00:00", "refreshed.png");
    page_.refresh_button()->click();
    // Checked with no wait: a click on the refresh button has to finish the reload before it
    // returns.
    EXPECT_EQ(page_.table()->rowCount(), 2);
}

// The font that the hash cells of every row carry, or none when they differ.
std::optional<QFont> hash_cells_font(const QTableWidget* table)
{
    std::optional<QFont> font;
    // Each cell is compared with the one before it, which is enough to show that all are equal.
    // Works on record rows only, since the items of both hash columns are used without a null
    // check.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column : {P::COL_HASH, P::COL_TX}) {
            const QFont cell = table->item(row, column)->font();
            if (font && *font != cell)
                return std::nullopt;
            font = cell;
        }
    }
    // Also empty for a table without rows. An empty optional never equals a font, so comparing the
    // result with an expected font fails for mixed cells as well.
    return font;
}

TEST_F(EvidencePageTest, HashCellsTakeTheNarrowFaceWhileTheTableIsNarrow)
{
    add_record(1, "2026-12-01 09:00:00", "a.png");
    add_record(2, "2026-12-02 09:00:00", "b.png");
    page_.resize(1200, 600);
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    page_.reload_table();
    // If both faces were the same, every step below would pass whatever the page did, so the test
    // stops here.
    ASSERT_NE(page_.narrow_hash_font(), page_.hash_font()) << "no smaller face to tell the states apart";
    // The steps build on each other, so their order matters. A resize without reload must change
    // the font of cells already there, and a reload must pick the font by the current width
    // instead of going back to the wide one.
    const struct {
        const char* state;
        int width;
        bool reload;
        bool narrow;
    } steps[] = {
        {"wide", 1200, false, false},
        {"narrowed", 560, false, true},
        {"reloaded while narrow", 560, true, true},
        {"widened again", 1200, false, false},
        {"reloaded while wide", 1200, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        page_.resize(step.width, 600);
        // Lets pending layout and resize events reach the table before its fonts are read.
        QCoreApplication::processEvents();
        if (step.reload)
            page_.reload_table();
        ASSERT_EQ(page_.table()->rowCount(), 2);
        EXPECT_EQ(hash_cells_font(page_.table()), step.narrow ? page_.narrow_hash_font() : page_.hash_font());
    }
}

TEST_F(EvidencePageTest, TheNarrowFaceIsFittedAgainWhenTheHeaderFontChanges)
{
    add_record(1, "2026-12-01 09:00:00", "a.png");
    // 560 is the width at which the steps of the test above expect the narrow face.
    page_.resize(560, 600);
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    page_.reload_table();
    const QFont before = page_.narrow_hash_font();
    EXPECT_EQ(hash_cells_font(page_.table()), before);
    // Wider headers leave the shortened hashes more room.
    QFont wide_header = page_.table()->horizontalHeader()->font();
    // Doubling the size makes the change large enough for the fitting to arrive at a different
    // face.
    wide_header.setPointSizeF(wide_header.pointSizeF() * 2);
    page_.table()->horizontalHeader()->setFont(wide_header);
    QCoreApplication::processEvents();
    EXPECT_NE(page_.narrow_hash_font(), before);
    // There was no reload since the header changed, so the existing cells must have been given the
    // new face in place.
    EXPECT_EQ(hash_cells_font(page_.table()), page_.narrow_hash_font());
}

TEST_F(EvidencePageTest, TooltipsShowServerTextsLiterally)
{
    // Qt shows a tooltip as rich text when it looks like markup, so the tags must be escaped there
    // to stay readable. The table cell draws plain text and must keep the raw characters, or the
    // user would see the entities.
    add_record(1, "2026-12-01 09:00:00", "a.png", "EV-A", "<b>tx</b>");
    page_.reload_table();
    const QString tip = page_.table()->item(0, P::COL_TX)->toolTip();
    EXPECT_TRUE(tip.contains("&lt;b&gt;tx&lt;/b&gt;")) << tip.toStdString();
    EXPECT_EQ(page_.table()->item(0, P::COL_TX)->text(), "<b>tx</b>");
}

TEST(EvidencePageTexts, ShorteningsCountCharacters)
{
    // A fingerprint of up to 19 characters stays whole; from 20 on the first 10 and last 8 remain,
    // so "X" and "a" drop out of the second case. Outer blanks go before counting: the third text
    // has 22 characters but only 19 that count. With a limit, the ellipsis takes one place and the
    // end gets the odd character: 48 gives 23 + 24, 40 gives 19 + 20.
    const struct {
        QString text;
        int max_len;  // 0: compact_fingerprint with defaults
        QString expected;
    } cases[] = {
        {QString("a").repeated(19), 0, QString("a").repeated(19)},
        {"0123456789" "X" "abcdefgh" "Z", 0, "0123456789\u2026" "bcdefghZ"},
        {"  " + QString("f").repeated(19) + "\t", 0, QString("f").repeated(19)},
        {"", 0, ""},
        {QString("x").repeated(48), 48, QString("x").repeated(48)},
        {QString("L").repeated(23) + QString("M").repeated(3) + QString("R").repeated(24), 48,
         QString("L").repeated(23) + "\u2026" + QString("R").repeated(24)},
        {QString("a").repeated(40), 40, QString("a").repeated(40)},
        {QString("b").repeated(19) + "c" + QString("d").repeated(21), 40,
         QString("b").repeated(19) + "\u2026" + QString("d").repeated(20)},
        // Characters outside the basic plane count once.
        {QString::fromUtf8("😀").repeated(50), 48,
         QString::fromUtf8("😀").repeated(23) + "\u2026" + QString::fromUtf8("😀").repeated(24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString result = c.max_len == 0 ? P::compact_fingerprint(c.text) : P::compact_middle(c.text, c.max_len);
        EXPECT_EQ(result, c.expected);
    }
    // A full fingerprint of 64 characters ends up as 10 + 1 + 8 = 19.
    EXPECT_EQ(P::compact_fingerprint(QString("q").repeated(64)).size(), 19);
}

}  // namespace
}  // namespace tessivo::test
