/*
 * Prepares what the report tests share: sample photographs on disk, small PDFs and images built in
 * memory, and the set-up run before a test. The photographs are made on first use in a temporary
 * folder that lasts until the program ends, and later callers get the same paths and hashes. SetUp
 * starts the test's server before it saves the configuration, because the saved address comes from
 * the running server. A test that needs other settings saves over them afterwards.
 */
#include "report_fixture.h"

#include "api_client/http_transport.h"
#include "evidence/evidence_db.h"
#include "support/pdf_tools.h"
#include "report/pdf_lock.h"
#include "report/report_font.h"
#include "support/synthetic_photo.h"
#include "utils/app_config.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>

namespace tessivo::report::test {

const SampleImages& sample_images()
{
    // Declared before the images, so the folder exists when they are made and is removed after the
    // paths that point into it.
    static QTemporaryDir dir;
    static const SampleImages images = [] {
        SampleImages s;
        const QString plain = dir.filePath(QStringLiteral("plain.png"));
        watermark_codec::imwrite_bgr(plain, tessivo::test::synthetic_photo(640, 480, 7, 9));
        s.original = dir.filePath(QStringLiteral("original.png"));
        watermark_codec::embed_watermark_in_file(plain, s.original, SAMPLE_PAYLOAD);
        cv::Mat smaller;
        // 640 x 0.6 = 384 and 480 x 0.6 = 288. The marked file is read back for this, so the copy
        // carries the watermark as it was stored in the PNG.
        cv::resize(watermark_codec::imread_bgr(s.original), smaller, cv::Size(384, 288), 0, 0, cv::INTER_AREA);
        s.copy = dir.filePath(QStringLiteral("copy.jpg"));
        watermark_codec::imwrite_bgr(s.copy, smaller);
        s.unrelated = dir.filePath(QStringLiteral("unrelated.png"));
        watermark_codec::imwrite_bgr(s.unrelated, tessivo::test::synthetic_photo(500, 400, 99, 5));
        s.original_sha = utils::sha256_file(s.original);
        s.copy_sha = utils::sha256_file(s.copy);
        s.unrelated_sha = utils::sha256_file(s.unrelated);
        return s;
    }();
    return images;
}

QByteArray sample_pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and then the writer before the return, which
        // completes the PDF in bytes.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // The report font is one that the machine surely has, so the page
        // names are drawn as text that the PDF tools read back.
        register_chinese_font();
        painter.setFont(QFont(report_font_family(), 20));
        for (int i = 0; i < pages; ++i) {
            // The writer starts with a page already open, so three pages need two calls.
            if (i > 0)
                writer.newPage();
            painter.drawText(QPointF(500, 800), QStringLiteral("CERTPAGE%1").arg(i + 1));
        }
    }
    return bytes;
}

QByteArray sample_image_bytes(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor("#e8f0fe"));
    QPainter painter(&image);
    painter.setPen(QPen(QColor("#1d4ed8"), 8));
    painter.drawRect(image.rect().adjusted(10, 10, -10, -10));
    painter.drawLine(0, 0, width, height);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void ReportTest::SetUp()
{
    api_client::global_http_init();
    server.start();
    utils::save_app_config({{"verify_api_url", server.base_url()},
                            {PDF_OWNER_PASSWORD_SETTING, TEST_OWNER_PASSWORD.toStdString()}});
    evidence::init_evidence_db();
    register_chinese_font();
    sample_images();
}

QStringList ReportTest::others_beside(const QString& path)
{
    // Hidden names are included because temporary files may begin with a dot.
    QStringList names = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(path).fileName());
    return names;
}

}  // namespace tessivo::report::test
