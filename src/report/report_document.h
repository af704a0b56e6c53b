#pragma once
// ReportDocument: the flow of one PDF report, built element by element
// (paragraphs, spaces, page breaks, images, tables) into a QTextDocument and
// painted on A4 pages in memory, each page on the report background with the
// text in the frame inside the margins. Text is inserted as plain text
// (never parsed as markup); images are document resources under a private
// scheme. QtGui only: usable on any thread once the report font is registered.
#include "report/report_styles.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

class QBuffer;
class QPainter;
class QPdfWriter;
class QTextTable;

namespace tessivo::report {

// A piece of a paragraph; href, when not empty, makes the piece a link.
struct TextRun {
    QString text;
    bool bold = false;
    QString href;
};

struct TableCell {
    QString text;            // a paragraph of this text in style ...
    ParagraphStyle style;
    QImage image;            // ... or, when not null, this image drawn at image_size_pt
    QSizeF image_size_pt;
    QColor background;       // invalid: none
};

struct TableSpec {
    QList<double> column_widths_pt;
    QList<QList<TableCell>> rows;
    int header_rows = 0;  // repeated on every page the table continues on
    double padding_top_pt = 0, padding_bottom_pt = 0, padding_left_pt = 0, padding_right_pt = 0;
    Qt::Alignment vertical_alignment = Qt::AlignTop;
    double grid_width_pt = 0;  // 0: no lines
    QColor grid_color;
};

class ReportDocument {
public:
    // Throws RuntimeError naming the font when the report font is not registered.
    ReportDocument();
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    void add_space(double height_pt);
    void add_paragraph(const QString& text, const ParagraphStyle& style);
    void add_runs(const QList<TextRun>& runs, const ParagraphStyle& style);
    // The next element starts a new page.
    void add_page_break();
    // A centred image drawn at size_pt (the image is embedded as given).
    void add_image(const QImage& image, const QSizeF& size_pt);
    void add_table(const TableSpec& table);

    int page_count();
    // Paints every page onto the background and returns the PDF file's bytes.
    QByteArray render(const QImage& background);

    QTextDocument& document() { return *document_; }

private:
    QTextCursor begin_block(const ParagraphStyle& style);
    QTextCursor begin_plain_block(double line_height_pt);
    // Starts the next block (the empty first one once) in the report's face,
    // on a new page when one was asked for.
    QTextCursor start_block(QTextBlockFormat block, QTextCharFormat chars);
    QString add_image_resource(const QImage& image);
    void draw_grids(QPainter& painter, const QRectF& page);

    struct Grid {
        QTextTable* table;
        double padding_top_pt;
        double padding_left_pt;
        double width_total_pt;
        double line_pt;
        QColor color;
    };
    QList<Grid> grids_;

    std::unique_ptr<QByteArray> bytes_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QTextDocument> document_;
    QTextCursor cursor_;
    QString family_;
    bool reuse_block_ = true;     // the current block is empty and not yet used
    bool page_break_ = false;     // the next block starts a new page
    int image_count_ = 0;
};

}  // namespace tessivo::report
