// Certificates from the server are bounded: hostile PDFs (too many pages or
// objects, streams that decode to far more than they weigh) are left out of
// the locked report with a reason while the report itself is written, a
// cancel stops the merge, and a confirmed record without a certificate says
// why. The crafted documents are written byte by byte here, so that each
// hostile shape costs at most a few hundred kilobytes.
#include "evidence/evidence_queries.h"
#include "report/certificate_attachment.h"
#include "report/pdf_lock.h"
#include "report/report_constants.h"
#include "report/report_document.h"
#include "report_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dir.h"
#include "utils/app_config.h"
#include "watermark_engine/crafted_images.h"

#include <QFile>

#include <algorithm>
#include <functional>

namespace tessivo::report::test {
namespace {

// ---------------------------------------------------------------------------
// Stream codings of some bytes followed by a run of zero bytes (white space
// in a PDF), the run costing next to nothing encoded.

constexpr qint64 MiB = 1024 * 1024;

enum class Coding { Plain, Flate, Lzw };

const char* coding_name(Coding coding)
{
    switch (coding) {
    case Coding::Plain:
        return "plain";
    case Coding::Flate:
        return "Flate";
    case Coding::Lzw:
        return "LZW";
    }
    return "?";
}

// Bits packed from the most significant end (LZW).
class MsbBits {
public:
    void put(quint32 code, int width)
    {
        acc_ = (acc_ << width) | code;
        count_ += width;
        while (count_ >= 8) {
            out_.append(char((acc_ >> (count_ - 8)) & 0xFF));
            count_ -= 8;
        }
        acc_ &= (1u << count_) - 1;
    }
    QByteArray finish()
    {
        if (count_ > 0)
            out_.append(char((acc_ << (8 - count_)) & 0xFF));
        count_ = 0;
        return out_;
    }

private:
    QByteArray out_;
    quint32 acc_ = 0;
    int count_ = 0;
};

// Bits packed from the least significant end, Huffman codes first bit first (Deflate).
class LsbBits {
public:
    void put(quint32 value, int width)
    {
        acc_ |= quint64(value) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.append(char(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void put_code(quint32 code, int width)
    {
        quint32 reversed = 0;
        for (int i = 0; i < width; ++i)
            reversed |= ((code >> i) & 1u) << (width - 1 - i);
        put(reversed, width);
    }
    QByteArray finish()
    {
        if (count_ > 0)
            out_.append(char(acc_ & 0xFF));
        count_ = 0;
        return out_;
    }

private:
    QByteArray out_;
    quint64 acc_ = 0;
    int count_ = 0;
};

int bit_length(int value)
{
    int bits = 0;
    while (value > 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// LZW as PDF reads it (early change): the bytes as single codes, then for
// the zeros each code the one being defined, a run one zero longer than the
// code before, then the suffix as single codes.
QByteArray lzw_encode(const QByteArray& prefix, qint64 zeros, const QByteArray& suffix)
{
    MsbBits bits;
    int next = 258;
    bool first = true;
    int width = 9;
    auto write_code = [&](int code) {
        bits.put(quint32(code), width);
        if (code == 256) {
            next = 258;
            first = true;
            width = 9;
            return;
        }
        if (!first)
            ++next;
        first = false;
        width = std::min(12, bit_length(next + 1));
    };
    constexpr int TABLE_END = 4090;
    write_code(256);
    for (const char c : prefix) {
        if (next >= TABLE_END)
            write_code(256);
        write_code(static_cast<unsigned char>(c));
    }
    qint64 left = zeros;
    while (left > 0) {
        if (next >= TABLE_END)
            write_code(256);
        write_code(0);
        --left;
        qint64 run = 1;
        while (left > run && next < TABLE_END) {
            ++run;
            write_code(next);
            left -= run;
        }
    }
    for (const char c : suffix) {
        if (next >= TABLE_END)
            write_code(256);
        write_code(static_cast<unsigned char>(c));
    }
    write_code(257);
    return bits.finish();
}

// A zlib stream of one block with the fixed codes: the bytes as literals,
// the zeros as copies of 258 bytes at distance 1 (13 bits each), the suffix
// as literals.
QByteArray flate_encode(const QByteArray& prefix, qint64 zeros, const QByteArray& suffix)
{
    LsbBits bits;
    bits.put(1, 1);  // the last block
    bits.put(1, 2);  // fixed codes
    auto literal = [&](unsigned char value) {
        if (value < 144)
            bits.put_code(0x30 + value, 8);
        else
            bits.put_code(0x190 + value - 144, 9);
    };
    quint32 a = 1, b = 0;
    for (const char c : prefix) {
        literal(static_cast<unsigned char>(c));
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    b = quint32((b + quint64(a) * quint64(zeros % 65521)) % 65521);
    qint64 left = zeros;
    if (left > 0) {
        literal(0);
        --left;
    }
    for (; left >= 258; left -= 258) {
        bits.put_code(0xC5, 8);  // length 258
        bits.put_code(0, 5);     // distance 1
    }
    for (; left > 0; --left)
        literal(0);
    for (const char c : suffix) {
        literal(static_cast<unsigned char>(c));
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    bits.put_code(0, 7);  // end of block
    QByteArray out("\x78\x01", 2);
    out += bits.finish();
    const quint32 adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((adler >> shift) & 0xFF));
    return out;
}

struct Coded {
    QByteArray filter;  // dictionary entry, e.g. "/Filter /FlateDecode", or empty
    QByteArray data;
};

Coded encode(Coding coding, const QByteArray& prefix, qint64 zeros, const QByteArray& suffix = {})
{
    switch (coding) {
    case Coding::Flate:
        return {"/Filter /FlateDecode", flate_encode(prefix, zeros, suffix)};
    case Coding::Lzw:
        return {"/Filter /LZWDecode", lzw_encode(prefix, zeros, suffix)};
    case Coding::Plain:
        break;
    }
    return {{}, prefix + QByteArray(zeros, '\0') + suffix};
}

QByteArray stream_body(const QByteArray& entries, const Coded& coded)
{
    return "<< " + entries + " " + coded.filter + " /Length " + QByteArray::number(coded.data.size()) +
           " >>\nstream\n" + coded.data + "\nendstream";
}

// ---------------------------------------------------------------------------

// A PDF written object by object, numbered from 1 in the order added.
class CraftedPdf {
public:
    int add(const QByteArray& body)
    {
        bodies_.append(body);
        return int(bodies_.size());
    }
    void set(int number, const QByteArray& body) { bodies_[number - 1] = body; }

    // With a classic cross-reference table; extra_entries entries follow,
    // all at the first object, written short (the library takes them still).
    QByteArray with_table(int root, int extra_entries = 0) const
    {
        QByteArray out("%PDF-1.4\n");
        QList<qsizetype> offsets;
        for (int i = 0; i < bodies_.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        const int size = int(bodies_.size()) + 1 + extra_entries;
        out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray("9 0 n\n").repeated(extra_entries);
        out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) +
               " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

    // With a cross-reference stream (coded as given, its entries followed by
    // xref_zeros zero bytes); the objects in packed are kept in one object
    // stream (coded as given, followed by packed_zeros zero bytes and
    // packed_suffix). The stream states size entries when size is above 0.
    QByteArray with_xref_stream(int root, Coding xref_coding = Coding::Plain, qint64 xref_zeros = 0,
                                const QList<int>& packed = {}, Coding packed_coding = Coding::Flate,
                                qint64 packed_zeros = 0, qint64 size = 0, const QByteArray& packed_suffix = {}) const
    {
        const int object_stream = int(bodies_.size()) + 1;
        const int xref_number = object_stream + 1;
        QByteArray out("%PDF-1.5\n");
        QList<QByteArray> entries(xref_number + 1);
        auto entry = [](int type, qint64 field2, int field3) {
            QByteArray e;
            e.append(char(type));
            for (int shift = 24; shift >= 0; shift -= 8)
                e.append(char((field2 >> shift) & 0xFF));
            e.append(char((field3 >> 8) & 0xFF));
            e.append(char(field3 & 0xFF));
            return e;
        };
        entries[0] = entry(0, 0, 0xFFFF);
        QByteArray header, objects;
        for (int i = 0; i < bodies_.size(); ++i) {
            const int number = i + 1;
            if (const qsizetype index = packed.indexOf(number); index >= 0) {
                header += QByteArray::number(number) + " " + QByteArray::number(objects.size()) + " ";
                objects += bodies_[i] + "\n";
                entries[number] = entry(2, object_stream, int(index));
            } else {
                entries[number] = entry(1, out.size(), 0);
                out += QByteArray::number(number) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
            }
        }
        if (!packed.isEmpty()) {
            entries[object_stream] = entry(1, out.size(), 0);
            const QByteArray entries_text = "/Type /ObjStm /N " + QByteArray::number(packed.size()) + " /First " +
                                            QByteArray::number(header.size());
            out += QByteArray::number(object_stream) + " 0 obj\n" +
                   stream_body(entries_text, encode(packed_coding, header + objects, packed_zeros, packed_suffix)) +
                   "\nendobj\n";
        } else {
            entries[object_stream] = entry(0, 0, 0);
        }
        const qsizetype xref = out.size();
        entries[xref_number] = entry(1, xref, 0);
        const QByteArray dict = "/Type /XRef /Size " + QByteArray::number(size > 0 ? size : xref_number + 1) +
                                " /W [1 4 2] /Root " +
                                QByteArray::number(root) + " 0 R";
        out += QByteArray::number(xref_number) + " 0 obj\n" +
               stream_body(dict, encode(xref_coding, entries.join(), xref_zeros)) + "\nendobj\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> bodies_;
};

QByteArray ref(int number)
{
    return QByteArray::number(number) + " 0 R";
}

const QByteArray PAGE_TEXT = "BT /F1 18 Tf 20 150 Td (CRAFTED) Tj ET";

// A catalogue (1) and a page tree (2) of pages pages (from 5 on), each drawing
// PAGE_TEXT (4) in Helvetica (3); the page tree states count pages when
// count is not negative.
CraftedPdf document_with_pages(int pages, int count = -1)
{
    CraftedPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add({});
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add(stream_body({}, encode(Coding::Plain, PAGE_TEXT, 0)));
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += ref(pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                            "/Contents 4 0 R >>")) +
                " ";
    pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count < 0 ? pages : count) + " >>");
    return pdf;
}

// ---------------------------------------------------------------------------

class CertificateMerge : public ReportTest {
protected:
    // The report's two pages with certificate appended, written to a file.
    LockedReport lock(const QByteArray& certificate, const api_client::CancelCheck& cancel = {})
    {
        const LockedReport locked = lock_report_pdf(report_pdf(), {certificate}, cancel);
        last_path = app_dir.write_file(QStringLiteral("out/locked.pdf"), locked.data);
        return locked;
    }

    static const QByteArray& report_pdf()
    {
        static const QByteArray report = sample_pdf(2);
        return report;
    }

    // The written file: locked, its page count as pdfinfo reads it.
    int written_pages() const
    {
        const auto info = pdf_info(last_path);
        EXPECT_TRUE(info.value("Encrypted").startsWith("yes")) << info.value("Encrypted").toStdString();
        return info.value("Pages").toInt();
    }

    QString last_path;
};

const QString UNREADABLE = QStringLiteral("证书文件无法解析，未附入报告");
const QString CANCELLED = QStringLiteral("已取消附入证书");
const QString TOO_MUCH_DECODED = QStringLiteral("证书文件解压后的数据过大（上限 64 MiB），未附入报告");
const QString TOO_MANY_OBJECTS = QStringLiteral("证书文件包含的对象过多（上限 300000 个），未附入报告");

struct MergeCase {
    const char* name;
    QByteArray certificate;
    QString left_out;  // empty: the certificate's pages follow the report's
    int pages;         // of the locked document
};

// The locked document holds the report's pages and, unless the case leaves
// the certificate out (for its reason), the certificate's.
void expect_merge(const MergeCase& c, const LockedReport& locked, int written_pages)
{
    if (c.left_out.isEmpty())
        EXPECT_TRUE(locked.left_out.isEmpty()) << c.name << ": " << locked.left_out.join(" | ").toStdString();
    else
        EXPECT_EQ(locked.left_out, QStringList{c.left_out}) << c.name;
    EXPECT_EQ(locked.page_count, c.pages) << c.name;
    EXPECT_EQ(written_pages, c.pages) << c.name;
}

TEST_F(CertificateMerge, PagesAreBoundedAndAnUnreadableTreeIsLeftOut)
{
    // Each node of the tree lists its child twice: 2^18 pages from 20 objects.
    CraftedPdf doubled;
    doubled.add("<< /Type /Catalog /Pages 2 0 R >>");
    for (int level = 0; level < 18; ++level)
        doubled.add("<< /Type /Pages /Kids [" + ref(level + 3) + " " + ref(level + 3) + "] /Count " +
                    QByteArray::number(1 << (18 - level)) + " >>");
    doubled.add("<< /Type /Page /MediaBox [0 0 300 300] >>");

    CraftedPdf loop;
    loop.add("<< /Type /Catalog /Pages 2 0 R >>");
    loop.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    loop.add("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");

    // Nested nodes without a page, one more than may be visited.
    CraftedPdf deep;
    deep.add("<< /Type /Catalog /Pages 2 0 R >>");
    for (int level = 0; level < CERT_MAX_PAGE_TREE_NODES; ++level)
        deep.add("<< /Type /Pages /Kids [" + ref(level + 3) + "] /Count 0 >>");
    deep.add("<< /Type /Pages /Kids [] /Count 0 >>");

    const MergeCase cases[] = {
        {"20 pages", document_with_pages(20).with_table(1), {}, 22},
        {"21 pages", document_with_pages(21).with_table(1), QStringLiteral("证书文件页数过多（21 页，上限 20 页），未附入报告"), 2},
        {"2^18 pages of shared subtrees", doubled.with_table(1),
         QStringLiteral("证书文件页数过多（262144 页，上限 20 页），未附入报告"), 2},
        {"21 pages stated as 1", document_with_pages(21, 1).with_table(1),
         QStringLiteral("证书文件页数过多（超过上限 20 页），未附入报告"), 2},
        {"no page", document_with_pages(0).with_table(1), QStringLiteral("证书文件没有页面，未附入报告"), 2},
        {"a page tree that contains itself", loop.with_table(1), UNREADABLE, 2},
        {"a page tree too deep to walk", deep.with_table(1),
         QStringLiteral("证书文件的页面结构过于复杂（超过 1000 个节点），未附入报告"), 2},
        {"no PDF", QByteArray("%PDF-1.4 broken"), UNREADABLE, 2},
        {"nothing", QByteArray(), UNREADABLE, 2},
    };
    for (const MergeCase& c : cases) {
        const LockedReport locked = lock(c.certificate);
        expect_merge(c, locked, written_pages());
    }
    // The pages that are merged are the certificate's.
    lock(document_with_pages(20).with_table(1));
    EXPECT_TRUE(pdf_text(last_path, 22).contains("CRAFTED"));
    EXPECT_EQ(run_tool("qpdf", {"--check", last_path}).exit_code, 0);
}

// The document with the header of the object whose dictionary begins with
// type written "n -0 obj", which the library reads as generation 0; the
// length is kept, so every offset stays right.
QByteArray with_minus_zero_generation(QByteArray document, const QByteArray& type)
{
    const qsizetype body = document.indexOf("<<" + type);
    const qsizetype header = document.lastIndexOf(" 0 obj\n", body);
    document.replace(header, 7, " -0 obj");
    return document;
}

TEST_F(CertificateMerge, WhatTheReaderMustDecodeIsBounded)
{
    // Within the bound the same shapes are merged; past it they are left
    // out before the library decodes them. LZW reaches a thousand times its
    // size, Flate with fixed codes 160 times.
    struct Shape {
        const char* name;
        std::function<QByteArray(Coding, qint64)> make;
    };
    const Shape shapes[] = {
        {"cross-reference stream",
         [](Coding coding, qint64 zeros) { return document_with_pages(1).with_xref_stream(1, coding, zeros); }},
        {"object stream holding the catalogue and the page tree",
         [](Coding coding, qint64 zeros) {
             return document_with_pages(1).with_xref_stream(1, Coding::Plain, 0, {1, 2, 3}, coding, zeros);
         }},
        // Signed numbers in a header must not hide a stream from the check.
        {"cross-reference stream numbered n -0",
         [](Coding coding, qint64 zeros) {
             return with_minus_zero_generation(document_with_pages(1).with_xref_stream(1, coding, zeros),
                                               " /Type /XRef");
         }},
        {"object stream numbered n -0",
         [](Coding coding, qint64 zeros) {
             return with_minus_zero_generation(
                 document_with_pages(1).with_xref_stream(1, Coding::Plain, 0, {1, 2, 3}, coding, zeros),
                 " /Type /ObjStm");
         }},
    };
    struct Size {
        Coding coding;
        qint64 zeros;
        bool within;
    };
    const Size sizes[] = {
        {Coding::Flate, 1 * MiB, true},
        {Coding::Lzw, 1 * MiB, true},
        {Coding::Flate, 100 * MiB, false},
        {Coding::Lzw, 1024 * MiB, false},
    };
    for (const Shape& shape : shapes) {
        for (const Size& size : sizes) {
            const QByteArray certificate = shape.make(size.coding, size.zeros);
            const std::string name = std::string(shape.name) + ", " + coding_name(size.coding) + ", " +
                                     std::to_string(size.zeros / MiB) + " MiB of zeros in " +
                                     std::to_string(certificate.size() / 1024) + " KiB";
            EXPECT_LT(certificate.size(), 1 * MiB) << name;
            const LockedReport locked = lock(certificate);
            expect_merge({name.c_str(), certificate, size.within ? QString() : TOO_MUCH_DECODED, size.within ? 3 : 2},
                         locked, written_pages());
        }
    }
}

TEST_F(CertificateMerge, StreamsOfMergedPagesAreCopiedAsTheyAre)
{
    // A page whose content decodes to a gigabyte: copied encoded, as LZW,
    // never decoded and encoded anew.
    CraftedPdf pdf = document_with_pages(1);
    pdf.set(4, stream_body({}, encode(Coding::Lzw, PAGE_TEXT + "\n", 1024 * MiB)));
    const QByteArray certificate = pdf.with_table(1);
    ASSERT_LT(certificate.size(), 1 * MiB);

    const LockedReport locked = lock(certificate);
    EXPECT_TRUE(locked.left_out.isEmpty()) << locked.left_out.join(" | ").toStdString();
    EXPECT_EQ(written_pages(), 3);
    EXPECT_LT(locked.data.size(), certificate.size() + report_pdf().size() + 64 * 1024);
    // The objects as they are stored, no stream data decoded.
    const QString objects = run_tool("qpdf", {"--password=" + TEST_OWNER_PASSWORD, "--json", "--json-key=qpdf",
                                              last_path})
                                .out;
    EXPECT_TRUE(objects.contains("/LZWDecode")) << objects.left(2000).toStdString();
}

TEST_F(CertificateMerge, ObjectsAreBounded)
{
    // A cross-reference stream whose entries go on as zeros (free entries),
    // a classic table as long, and as many object headers without a table
    // (from which the library would rebuild one).
    const qint64 entries = CERT_MAX_OBJECTS + 1;
    auto stream_of = [](qint64 size) {
        return document_with_pages(1).with_xref_stream(1, Coding::Flate, size * 7, {}, Coding::Plain, 0, size);
    };
    const MergeCase cases[] = {
        {"cross-reference stream", stream_of(entries), TOO_MANY_OBJECTS, 2},
        {"cross-reference stream within the bound", stream_of(1000), {}, 3},
        {"table", document_with_pages(1).with_table(1, int(entries)), TOO_MANY_OBJECTS, 2},
        {"table within the bound", document_with_pages(1).with_table(1, 1000), {}, 3},
        {"object headers", "%PDF-1.4\n" + QByteArray("1 0 obj\n").repeated(int(entries)), TOO_MANY_OBJECTS, 2},
    };
    for (const MergeCase& c : cases) {
        const LockedReport locked = lock(c.certificate);
        expect_merge(c, locked, written_pages());
    }
}

TEST_F(CertificateMerge, DocumentsAsPdfToolsWriteThemAreMerged)
{
    // The certificate rewritten by qpdf: cross-reference and object streams
    // (with predictors), linearized, encrypted (object streams are then
    // measured as the library decrypts them). The last one carries a
    // string of zeros in an object stream, which qpdf compresses anew.
    const QString plain = app_dir.write_file(QStringLiteral("cert/plain.pdf"), sample_pdf(3));
    CraftedPdf padded = document_with_pages(1);
    const int string = padded.add("(");  // completed by the zeros and the suffix
    padded.set(1, "<< /Type /Catalog /Pages 2 0 R /Padding " + ref(string) + " >>");
    const QString zeros_inside = app_dir.write_file(
        QStringLiteral("cert/zeros.pdf"),
        padded.with_xref_stream(1, Coding::Plain, 0, {1, 2, 3, string}, Coding::Lzw, 70 * MiB, 0, ")"));
    struct Variant {
        const char* name;
        QString source;
        QStringList arguments;
        QString left_out;
        int pages;
    };
    const QStringList encrypt{"--encrypt", "", "owner-pass", "256", "--"};
    const Variant variants[] = {
        {"object streams", plain, {"--object-streams=generate"}, {}, 5},
        {"linearized with object streams", plain, {"--linearize", "--object-streams=generate"}, {}, 5},
        {"encrypted", plain, QStringList{"--object-streams=disable"} + encrypt, {}, 5},
        {"encrypted with object streams", plain, QStringList{"--object-streams=generate"} + encrypt, {}, 5},
        {"encrypted with an object stream past the bound", zeros_inside,
         QStringList{"--object-streams=generate"} + encrypt, TOO_MUCH_DECODED, 2},
    };
    for (const Variant& v : variants) {
        const QString rewritten = app_dir.file(QStringLiteral("cert/rewritten.pdf"));
        QFile::remove(rewritten);
        const ToolResult tool = run_tool("qpdf", QStringList{v.source} + v.arguments + QStringList{rewritten});
        ASSERT_EQ(tool.exit_code, 0) << v.name << ": " << tool.err.toStdString();
        QFile file(rewritten);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << v.name;
        const LockedReport locked = lock(file.readAll());
        expect_merge({v.name, {}, v.left_out, v.pages}, locked, written_pages());
        if (v.left_out.isEmpty()) {
            EXPECT_TRUE(pdf_text(last_path, 5).contains("CERTPAGE3")) << v.name;
        }
    }
}

TEST_F(CertificateMerge, CancelLeavesTheCertificateOutAndStillLocksTheReport)
{
    const QByteArray certificate = sample_pdf(3);
    int polls = 0;
    const LockedReport whole = lock(certificate, [&] {
        ++polls;
        return false;
    });
    ASSERT_TRUE(whole.left_out.isEmpty());
    ASSERT_EQ(whole.page_count, 5);
    ASSERT_GT(polls, 1);

    // Cancelled at each point it is asked: before the certificate is read,
    // while it is, while its pages are copied and while the document is written.
    for (int at = 1; at <= polls; ++at) {
        int asked = 0;
        const LockedReport locked = lock(certificate, [&] { return ++asked >= at; });
        EXPECT_EQ(locked.left_out, QStringList{CANCELLED}) << "cancelled at poll " << at;
        EXPECT_EQ(locked.page_count, 2) << "cancelled at poll " << at;
        EXPECT_EQ(pdf_info(last_path).value("Pages"), "2") << "cancelled at poll " << at;
    }
    EXPECT_EQ(run_tool("qpdf", {"--check", last_path}).exit_code, 0);
    EXPECT_TRUE(pdf_text(last_path, 1).contains("CERTPAGE1"));
}

TEST_F(CertificateMerge, ALongDecodeAsksForACancelAsItGoes)
{
    // The catalogue's object stream, within the bound: decoding 60 MiB asks
    // again and again, and a cancel then stops it.
    auto certificate = [](qint64 zeros) {
        return document_with_pages(1).with_xref_stream(1, Coding::Plain, 0, {1, 2, 3}, Coding::Flate, zeros);
    };
    auto polls_for = [&](qint64 zeros) {
        int polls = 0;
        const LockedReport locked = lock(certificate(zeros), [&] {
            ++polls;
            return false;
        });
        EXPECT_TRUE(locked.left_out.isEmpty()) << locked.left_out.join(" | ").toStdString();
        return polls;
    };
    const int short_decode = polls_for(0);
    const int long_decode = polls_for(60 * MiB);
    EXPECT_GT(long_decode, short_decode + 100);

    int asked = 0;
    const LockedReport locked = lock(certificate(60 * MiB), [&] { return ++asked > short_decode + 50; });
    EXPECT_EQ(locked.left_out, QStringList{CANCELLED});
    EXPECT_EQ(written_pages(), 2);
}

// ---------------------------------------------------------------------------
// Why a confirmed record's report goes without its certificate.

class CertificateReason : public ReportTest {
protected:
    evidence::EvidenceRecord record(const std::string& ev_id, const QString& cert_url = QString())
    {
        server.add_evidence(ev_id);
        const QString sha = QStringLiteral("%1").arg(QString::fromStdString(ev_id)).leftJustified(64, QLatin1Char('0'));
        evidence::insert_evidence_record({.file_hash = sha, .file_name = QStringLiteral("original.png"),
                                          .cert_id = QString::fromStdString(ev_id), .tx_hash = QStringLiteral("tx1"),
                                          .timestamp = QStringLiteral("2026-01-01 12:34:56"), .block_height = 7,
                                          .cert_url = cert_url});
        return *evidence::get_evidence_by_hash(sha);
    }

    CertificateAttachment attach(const evidence::EvidenceRecord& evidence, const api_client::CancelCheck& cancel = {},
                                 evidence::EvidenceChainState state = evidence::EvidenceChainState::CONFIRMED)
    {
        ReportDocument doc;
        return attach_blockchain_cert(doc, evidence, state, cancel);
    }

};

using local_server::ScriptedReply;
using watermark_engine::testing::png_header;

TEST_F(CertificateReason, EachFailureOnTheWayToTheCertificateIsNamed)
{
    struct ReasonCase {
        const char* name;
        std::function<void(local_server::LocalServer&)> arrange;  // before the lookup
        const char* reason;
    };
    const ReasonCase cases[] = {
        {"the server refuses the lookup",
         [](local_server::LocalServer& s) {
             s.script_reply("/api/evidence/cert", ScriptedReply::json({{"code", 500}, {"msg", "服务维护中"}}));
         },
         "证书地址查询失败（服务维护中），未附入报告"},
        {"the certificate is not ready", [](local_server::LocalServer& s) { s.set_certificate_ready_after(5); },
         "服务器尚未提供证书地址（证书可能仍在生成中），未附入报告"},
        {"the server gives no usable address",
         [](local_server::LocalServer& s) {
             s.script_reply("/api/evidence/cert",
                            ScriptedReply::json({{"code", 200}, {"data", {{"certUrl", "http://exa mple/c.pdf"}}}}));
         },
         "服务器返回的证书地址无效（http://exa mple/c.pdf），未附入报告"},
        {"the download fails", [](local_server::LocalServer& s) {
             s.script_reply("/files/cert/EVR.pdf", ScriptedReply::text("gone", 404));
         },
         "证书下载失败（服务器返回错误状态 HTTP 404），未附入报告"},
        {"the body is empty",
         [](local_server::LocalServer& s) { s.script_reply("/files/cert/EVR.pdf", ScriptedReply::empty(200)); },
         "证书下载失败（下载的文件为空），未附入报告"},
        {"the body is no certificate",
         [](local_server::LocalServer& s) {
             s.script_reply("/files/cert/EVR.pdf", ScriptedReply::text("<html>hello</html>", 200));
         },
         "证书下载失败（下载的内容不是所需的文件类型），未附入报告"},
        {"an image that does not decode",
         [](local_server::LocalServer& s) {
             s.set_certificate_format(local_server::CertificateFormat::Png);
             s.script_reply("/files/cert/EVR.png",
                            ScriptedReply::text(std::string("\x89PNG\r\n\x1a\n broken", 15), 200, "image/png"));
         },
         "证书图片无法解码，未附入报告"},
        {"an image declaring 20000 x 20000 pixels",
         [](local_server::LocalServer& s) {
             s.set_certificate_format(local_server::CertificateFormat::Png);
             s.script_reply("/files/cert/EVR.png", ScriptedReply::text(png_header(20000, 20000), 200, "image/png"));
         },
         "证书图片尺寸过大（20000×20000 像素，上限 200000000 像素），未附入报告"},
    };
    for (const ReasonCase& c : cases) {
        server.clear_scripts();
        server.set_certificate_ready_after(0);
        server.set_certificate_format(local_server::CertificateFormat::Pdf);
        c.arrange(server);
        // The record as new each time: no address stored.
        const CertificateAttachment result = attach(record("EVR"));
        EXPECT_TRUE(result.pdf.isEmpty()) << c.name;
        EXPECT_FALSE(result.image_page) << c.name;
        EXPECT_EQ(result.missing_reason, QString::fromUtf8(c.reason)) << c.name;
    }
}

TEST_F(CertificateReason, UnreachableServerStoredAddressAndCancelAreNamed)
{
    // The server cannot be reached for the lookup.
    utils::save_app_config({{"verify_api_url", tessivo::test::OfflineAppDir::CLOSED_ADDRESS},
                            {PDF_OWNER_PASSWORD_SETTING, TEST_OWNER_PASSWORD.toStdString()}});
    const QString lookup = attach(record("EVU")).missing_reason;
    EXPECT_TRUE(lookup.startsWith(QStringLiteral("证书地址查询失败（网络请求失败: "))) << lookup.toStdString();
    EXPECT_TRUE(lookup.endsWith(QStringLiteral("），未附入报告"))) << lookup.toStdString();

    // A stored address is downloaded without a lookup; its failure is named.
    const QString stored = attach(record("EVS", QString::fromLatin1(tessivo::test::OfflineAppDir::CLOSED_ADDRESS) +
                                                    QStringLiteral("/cert.pdf")))
                               .missing_reason;
    EXPECT_TRUE(stored.startsWith(QStringLiteral("证书下载失败（"))) << stored.toStdString();

    utils::save_app_config({{"verify_api_url", server.base_url()},
                            {PDF_OWNER_PASSWORD_SETTING, TEST_OWNER_PASSWORD.toStdString()}});
    EXPECT_EQ(attach(record("EVC"), [] { return true; }).missing_reason, QStringLiteral("已取消获取证书"));
    // A download (of a stored address) cancelled while it waits for the body.
    server.script_reply("/files/cert/EVD.pdf", ScriptedReply::text(sample_pdf(1).toStdString(), 200, "application/pdf")
                                                   .after(std::chrono::milliseconds(300)));
    int asked = 0;
    const QString address = QString::fromStdString(server.base_url()) + QStringLiteral("/files/cert/EVD.pdf");
    EXPECT_EQ(attach(record("EVD", address), [&] { return ++asked > 1; }).missing_reason,
              QStringLiteral("已取消获取证书"));
    EXPECT_TRUE(server.requests_to("/api/evidence/cert").empty());
}

TEST_F(CertificateReason, NoReasonWhenTheCertificateComesOrTheRecordIsNotConfirmed)
{
    const CertificateAttachment pdf = attach(record("EVOK"));
    EXPECT_TRUE(pdf.pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.missing_reason.isEmpty()) << pdf.missing_reason.toStdString();

    server.set_certificate_format(local_server::CertificateFormat::Png);
    server.script_reply("/files/cert/EVPNG.png",
                        ScriptedReply::text(sample_image_bytes(600, 800, "PNG").toStdString(), 200, "image/png"));
    const CertificateAttachment image = attach(record("EVPNG"));
    EXPECT_TRUE(image.image_page);
    EXPECT_TRUE(image.missing_reason.isEmpty()) << image.missing_reason.toStdString();

    server.clear_requests();
    const CertificateAttachment pending =
        attach(record("EVPEND"), {}, evidence::EvidenceChainState::PENDING);
    EXPECT_TRUE(pending.pdf.isEmpty());
    EXPECT_TRUE(pending.missing_reason.isEmpty());
    EXPECT_TRUE(server.requests_to("/api/evidence/cert").empty());
    ReportDocument doc;
    EXPECT_TRUE(attach_blockchain_cert(doc, std::nullopt, evidence::EvidenceChainState::CONFIRMED).missing_reason.isEmpty());
}

}  // namespace
}  // namespace tessivo::report::test
