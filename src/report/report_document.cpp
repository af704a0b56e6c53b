#include "report/report_document.h"

#include "report/report_constants.h"
#include "report/report_font.h"
#include "utils/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace tessivo::report {

namespace {

// Images live in the document under this scheme only; nothing is loaded by
// path or from the network.
const QString IMAGE_SCHEME = QStringLiteral("tessivo-report");

// Layout positions differ from exact page edges by rounding steps far below
// a point.
const double POSITION_TOLERANCE = to_device(1.0);

QTextLength fixed(double pt)
{
    return QTextLength(QTextLength::FixedLength, to_device(pt));
}

}  // namespace

ReportDocument::ReportDocument()
    : bytes_(std::make_unique<QByteArray>()), buffer_(std::make_unique<QBuffer>(bytes_.get()))
{
    family_ = report_font_family();
    if (family_.isEmpty())
        throw RuntimeError(FONT_MISSING_MESSAGE);
    buffer_->open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    writer_->setResolution(static_cast<int>(DEVICE_DPI));
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                       QPageLayout::Point));
    writer_->setCreator(QStringLiteral("Tessivo"));

    document_ = std::make_unique<QTextDocument>();
    document_->setUndoRedoEnabled(false);
    document_->documentLayout()->setPaintDevice(writer_.get());
    document_->setDocumentMargin(0);
    document_->setPageSize(QSizeF(to_device(FRAME_WIDTH_PT), to_device(FRAME_HEIGHT_PT)));
    QFont font(family_);
    font.setStyleStrategy(QFont::NoFontMerging);
    document_->setDefaultFont(font);
    QTextOption option = document_->defaultTextOption();
    // Long hashes and Chinese text without blanks wrap anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_->setDefaultTextOption(option);
    cursor_ = QTextCursor(document_.get());
}

ReportDocument::~ReportDocument() = default;

QTextCursor ReportDocument::begin_plain_block(double line_height_pt)
{
    QTextBlockFormat block;
    block.setLineHeight(to_device(line_height_pt), QTextBlockFormat::FixedHeight);
    QTextCharFormat chars;
    chars.setFontPointSize(1);
    return start_block(block, chars);
}

QTextCursor ReportDocument::begin_block(const ParagraphStyle& style)
{
    QTextBlockFormat block;
    block.setAlignment(style.alignment);
    block.setLineHeight(to_device(style.leading_pt), QTextBlockFormat::FixedHeight);
    block.setTopMargin(to_device(style.space_before_pt));
    block.setBottomMargin(to_device(style.space_after_pt));
    block.setLeftMargin(to_device(style.left_indent_pt));
    QTextCharFormat chars;
    chars.setFontPointSize(style.size_pt);
    chars.setFontStyleStrategy(QFont::NoFontMerging);
    chars.setForeground(style.color);
    return start_block(block, chars);
}

QTextCursor ReportDocument::start_block(QTextBlockFormat block, QTextCharFormat chars)
{
    if (page_break_)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    page_break_ = false;
    chars.setFontFamilies({family_});
    if (reuse_block_) {
        cursor_.setBlockFormat(block);
        cursor_.setBlockCharFormat(chars);
        reuse_block_ = false;
    } else {
        cursor_.insertBlock(block, chars);
    }
    return cursor_;
}

void ReportDocument::add_space(double height_pt)
{
    begin_plain_block(height_pt);
}

void ReportDocument::add_paragraph(const QString& text, const ParagraphStyle& style)
{
    add_runs({TextRun{text, false, {}}}, style);
}

void ReportDocument::add_runs(const QList<TextRun>& runs, const ParagraphStyle& style)
{
    begin_block(style);
    const QTextCharFormat base = cursor_.blockCharFormat();
    for (const TextRun& run : runs) {
        QTextCharFormat format = base;
        if (!run.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.href);
            format.setForeground(QColor("#1d4ed8"));
            format.setFontUnderline(true);
        }
        // Line breaks inside a run would start new blocks; a paragraph is one block.
        QString text = run.text;
        text.replace(QChar('\n'), QChar(' ')).replace(QChar('\r'), QChar(' '));
        cursor_.insertText(text, format);
    }
}

void ReportDocument::add_page_break()
{
    page_break_ = true;
}

QString ReportDocument::add_image_resource(const QImage& image)
{
    const QString name = IMAGE_SCHEME + QStringLiteral("://image/") + QString::number(++image_count_);
    document_->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(image));
    return name;
}

void ReportDocument::add_image(const QImage& image, const QSizeF& size_pt)
{
    // A fixed line height would put the image's bottom at four fifths of the
    // line; a natural line is the image plus the tiny font's descent.
    begin_plain_block(0);
    QTextBlockFormat block = cursor_.blockFormat();
    block.setAlignment(Qt::AlignHCenter);
    block.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    cursor_.setBlockFormat(block);
    QTextImageFormat format;
    format.setName(add_image_resource(image));
    format.setWidth(to_device(size_pt.width()));
    format.setHeight(to_device(size_pt.height()));
    cursor_.insertImage(format);
}

void ReportDocument::add_table(const TableSpec& spec)
{
    const int columns = static_cast<int>(spec.column_widths_pt.size());
    const int rows = static_cast<int>(spec.rows.size());
    if (columns == 0 || rows == 0)
        return;
    // The table is placed after an empty block of no height (which carries a
    // pending page break).
    begin_plain_block(0);

    QTextTableFormat format;
    format.setAlignment(Qt::AlignHCenter);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setHeaderRowCount(spec.header_rows);
    QList<QTextLength> widths;
    double total = 0;
    for (double w : spec.column_widths_pt) {
        widths.append(fixed(w));
        total += w;
    }
    format.setColumnWidthConstraints(widths);
    // Qt draws no table borders into a PDF; the grid is drawn at render().
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setWidth(fixed(total));

    QTextTable* table = cursor_.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns && c < spec.rows[r].size(); ++c) {
            const TableCell& cell = spec.rows[r][c];
            QTextTableCell table_cell = table->cellAt(r, c);
            QTextTableCellFormat cell_format = table_cell.format().toTableCellFormat();
            cell_format.setTopPadding(to_device(spec.padding_top_pt));
            cell_format.setBottomPadding(to_device(spec.padding_bottom_pt));
            cell_format.setLeftPadding(to_device(spec.padding_left_pt));
            cell_format.setRightPadding(to_device(spec.padding_right_pt));
            cell_format.setVerticalAlignment(spec.vertical_alignment == Qt::AlignVCenter
                                                 ? QTextCharFormat::AlignMiddle
                                                 : QTextCharFormat::AlignTop);
            if (cell.background.isValid())
                cell_format.setBackground(cell.background);


            QTextCursor in_cell = table_cell.firstCursorPosition();
            QTextBlockFormat block;
            QTextCharFormat chars;
            chars.setFontFamilies({family_});
            chars.setFontStyleStrategy(QFont::NoFontMerging);
            if (!cell.image.isNull()) {
                block.setAlignment(Qt::AlignHCenter);
                chars.setFontPointSize(1);
                in_cell.setBlockFormat(block);
                in_cell.setBlockCharFormat(chars);
                QTextImageFormat image;
                image.setName(add_image_resource(cell.image));
                image.setWidth(to_device(cell.image_size_pt.width()));
                image.setHeight(to_device(cell.image_size_pt.height()));
                in_cell.insertImage(image);
            } else {
                block.setAlignment(cell.style.alignment);
                block.setLineHeight(to_device(cell.style.leading_pt), QTextBlockFormat::FixedHeight);
                chars.setFontPointSize(cell.style.size_pt);
                chars.setForeground(cell.style.color);
                in_cell.setBlockFormat(block);
                in_cell.setBlockCharFormat(chars);
                in_cell.insertText(cell.text, chars);
            }
            // The cell's own format lives on its first character: set it last.
            table_cell.setFormat(cell_format);
        }
    }
    // The block that follows a table keeps no height of its own; whatever
    // comes next starts in a block of its own.
    if (spec.grid_width_pt > 0)
        grids_.append({table, spec.padding_top_pt, spec.padding_left_pt, total, spec.grid_width_pt, spec.grid_color});
    cursor_ = document_->rootFrame()->lastCursorPosition();
    reuse_block_ = true;
    const bool page_break = page_break_;
    page_break_ = false;
    begin_plain_block(0);
    page_break_ = page_break;
}

void ReportDocument::draw_grids(QPainter& painter, const QRectF& page)
{
    // Lines around and between the cells, at the laid-out cell positions.
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const auto cell_top_left = [layout](QTextTable* table, int row, int column) {
        return layout->blockBoundingRect(table->cellAt(row, column).firstCursorPosition().block()).topLeft();
    };
    for (const Grid& grid : grids_) {
        QList<qreal> xs, ys;
        for (int c = 0; c < grid.table->columns(); ++c)
            xs.append(cell_top_left(grid.table, 0, c).x() - to_device(grid.padding_left_pt));
        xs.append(xs.first() + to_device(grid.width_total_pt));
        for (int r = 0; r < grid.table->rows(); ++r)
            ys.append(cell_top_left(grid.table, r, 0).y() - to_device(grid.padding_top_pt));
        ys.append(layout->frameBoundingRect(grid.table).bottom());
        // The tables with a grid are kept to one page. The layout places a
        // table that starts a page a rounding step above that page's top, so
        // positions are compared with a tolerance: such a table belongs to
        // the next page, not to the bottom edge of this one.
        if (ys.first() < page.top() - POSITION_TOLERANCE || ys.first() >= page.bottom() - POSITION_TOLERANCE)
            continue;
        painter.save();
        painter.setClipRect(page);
        painter.setPen(QPen(grid.color, to_device(grid.line_pt)));
        for (const qreal x : xs)
            painter.drawLine(QPointF(x, ys.first()), QPointF(x, ys.last()));
        for (const qreal y : ys)
            painter.drawLine(QPointF(xs.first(), y), QPointF(xs.last(), y));
        painter.restore();
    }
}

int ReportDocument::page_count()
{
    return document_->pageCount();
}

QByteArray ReportDocument::render(const QImage& background)
{
    const int pages = document_->pageCount();
    const QRectF page = writer_->pageLayout().fullRectPixels(writer_->resolution());
    const QSizeF frame(to_device(FRAME_WIDTH_PT), to_device(FRAME_HEIGHT_PT));
    QPainter painter;
    if (!painter.begin(writer_.get()))
        throw RuntimeError("无法开始绘制 PDF 报告");
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer_->newPage();
        // One image, so every page refers to the same image object.
        painter.drawImage(page, background);
        painter.save();
        painter.translate(to_device(MARGIN_LEFT_PT), to_device(MARGIN_TOP_PT) - i * frame.height());
        const QRectF clip(QPointF(0, i * frame.height()), frame);
        document_->drawContents(&painter, clip);
        draw_grids(painter, clip);
        painter.restore();
    }
    if (!painter.end())
        throw RuntimeError("PDF 报告写入失败");
    buffer_->close();
    return *bytes_;
}

}  // namespace tessivo::report
