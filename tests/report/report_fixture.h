#pragma once
// Shared set-up of the report tests: a temporary application directory with
// a known owner password, the stand-in server, the registered report font,
// and sample photographs (a marked original, a 0.6x copy of it, an unmarked
// picture) made once per test program.
#include "local_server/local_server.h"
#include "support/pdf_tools.h"
#include "support/temp_app_dir.h"

#include <QString>
#include <gtest/gtest.h>

namespace tessivo::report::test {

using tessivo::test::pdf_fonts;
using tessivo::test::pdf_images;
using tessivo::test::pdf_info;
using tessivo::test::pdf_text;
using tessivo::test::pdf_words;
using tessivo::test::PdfImage;
using tessivo::test::PdfWord;
using tessivo::test::run_tool;
using tessivo::test::TEST_OWNER_PASSWORD;
using tessivo::test::ToolResult;

inline const QString SAMPLE_PAYLOAD = QStringLiteral("AB12CD34EF");

struct SampleImages {
    QString original;     // 640 x 480 PNG marked with SAMPLE_PAYLOAD
    QString copy;         // the original scaled to 0.6x, as JPEG
    QString unrelated;    // an unmarked picture, PNG
    QString original_sha;
    QString copy_sha;
    QString unrelated_sha;
};
const SampleImages& sample_images();

// A PDF of `pages` pages, each naming its number, made with QPdfWriter.
QByteArray sample_pdf(int pages);
// An image of the size given, encoded as format ("PNG", "JPEG").
QByteArray sample_image_bytes(int width, int height, const char* format);

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString out(const QString& name) const { return app_dir.file(QStringLiteral("out/") + name); }
    // Files in the folder of path other than path itself.
    static QStringList others_beside(const QString& path);

    tessivo::test::TempAppDir app_dir;
    local_server::LocalServer server;
};

}  // namespace tessivo::report::test
