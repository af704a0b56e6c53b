/*
 * Runs command-line PDF tools and turns their printed text into Qt values. Each reader goes
 * through run_tool(), which blocks until the program ends, and then picks fields out of the
 * captured standard output by position or pattern. The readers do not look at the exit code, so a
 * program that cannot start gives an empty result; a test that needs the reason calls run_tool()
 * itself.
 */
#include "support/pdf_tools.h"

#include <QProcess>
#include <QRegularExpression>

namespace tessivo::test {

ToolResult run_tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    // Also false when the program could not be started. The exit code then keeps its default of
    // -1, and whatever was printed is not read.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished();
        result.err = QStringLiteral("did not finish");
        return result;
    }
    // The exit code means nothing after a crash, so -1 stands for it.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QMap<QString, QString> pdf_info(const QString& path)
{
    QMap<QString, QString> info;
    const ToolResult result = run_tool(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : result.out.split(QChar('\n'))) {
        // Splits at the first colon, since values may hold more: "CreationDate: 10:20:30" gives
        // "10:20:30". Lines without a key before the colon are skipped.
        const qsizetype colon = line.indexOf(QChar(':'));
        if (colon > 0)
            info.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return info;
}

QString pdf_text(const QString& path, int page)
{
    QStringList arguments = {QStringLiteral("-opw"), TEST_OWNER_PASSWORD, QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The final "-" sends the text to standard output, where run_tool() captures it.
    arguments << path << QStringLiteral("-");
    return run_tool(QStringLiteral("pdftotext"), arguments).out;
}

QStringList pdf_fonts(const QString& path)
{
    QStringList fonts;
    const QStringList lines = run_tool(QStringLiteral("pdffonts"), {path}).out.split(QChar('\n'));
    // The first two lines are the column titles and the dashes under them.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // The type and encoding may contain spaces, so the embedded flag is counted from the end.
        // With "F1 CID TrueType Identity-H yes yes yes 12 0" there are 9 fields, and index 9 - 5 =
        // 4 is the first "yes".
        const QStringList fields = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // name type [encoding words] emb sub uni object ID
        if (fields.size() >= 7)
            fonts << fields.first() + QStringLiteral("|") + fields[fields.size() - 5];
    }
    return fonts;
}

QList<PdfImage> pdf_images(const QString& path)
{
    QList<PdfImage> images;
    const QStringList lines = run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).out.split(QChar('\n'));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        if (f.size() < 14)
            continue;
        // Column indexes from 0 in the order of PdfImage's fields: page, object, width, height,
        // x-ppi, y-ppi. Text that is no number becomes 0.
        images.append({f[0].toInt(), f[10].toInt(), f[3].toInt(), f[4].toInt(), f[12].toDouble(), f[13].toDouble()});
    }
    return images;
}

QList<PdfWord> pdf_words(const QString& path)
{
    QList<PdfWord> words;
    const QString html = run_tool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-opw"), TEST_OWNER_PASSWORD, QStringLiteral("-bbox"), path,
                                   QStringLiteral("-")})
                             .out;
    static const QRegularExpression page_tag(QStringLiteral("<page "));
    static const QRegularExpression word_tag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (const QString& line : html.split(QChar('\n'))) {
        // Word lines carry no page number, so the page is the count of page tags passed so far;
        // the first page is 1.
        if (line.contains(page_tag))
            ++page;
        const QRegularExpressionMatch m = word_tag.match(line);
        if (m.hasMatch())
            words.append({page,
                          QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                          m.captured(5)});
    }
    return words;
}

}  // namespace tessivo::test
