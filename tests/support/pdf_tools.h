#pragma once
// The PDF tools that tests check written files with (qpdf and
// poppler-utils), run as programs with their output captured.
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tessivo::test {

struct ToolResult {
    int exit_code = -1;
    QString out;
    QString err;
};

ToolResult run_tool(const QString& program, const QStringList& arguments);

// The owner password the report tests configure, so that text can be read.
inline const QString TEST_OWNER_PASSWORD = QStringLiteral("Test-Owner-Pass-1234");

// pdfinfo's "Key: value" lines.
QMap<QString, QString> pdf_info(const QString& path);
// pdftotext -layout of the whole file, or of one page (1-based).
QString pdf_text(const QString& path, int page = 0);
// Font names listed by pdffonts with their embedded flag ("name|emb").
QStringList pdf_fonts(const QString& path);

struct PdfImage {
    int page = 0;
    int object = 0;
    int width = 0;
    int height = 0;
    double x_ppi = 0;
    double y_ppi = 0;
};
QList<PdfImage> pdf_images(const QString& path);

struct PdfWord {
    int page = 0;
    QRectF box;  // points, origin top left
    QString text;
};
QList<PdfWord> pdf_words(const QString& path);

}  // namespace tessivo::test
