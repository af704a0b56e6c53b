// A marked copy rendered in memory: its memory estimate from the header,
// failures kept in the result, and the write that never leaves a partial
// or empty image at the target.
#include "gui/workers/marked_copy.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "support/temp_app_dir.h"
#include "utils/errors.h"

namespace tessivo::gui::detail {
namespace {

TEST(MarkedCopy, MemoryEstimateFollowsTheDeclaredSize)
{
    QTemporaryDir dir;
    const QString png = test::write_test_image(QDir(dir.path()).filePath("a.png"));
    const QString jpg = test::write_test_image(QDir(dir.path()).filePath("a.jpg"));
    EXPECT_EQ(render_memory_estimate(png), std::optional<qint64>(128 * 128 * RENDER_BYTES_PER_PIXEL));
    EXPECT_EQ(render_memory_estimate(jpg), std::optional<qint64>(128 * 128 * RENDER_BYTES_PER_PIXEL));
    test::write_bytes(QDir(dir.path()).filePath("text.png"), "not an image");
    EXPECT_EQ(render_memory_estimate(QDir(dir.path()).filePath("text.png")), std::nullopt);
    EXPECT_EQ(render_memory_estimate(QDir(dir.path()).filePath("missing.png")), std::nullopt);
}

TEST(MarkedCopy, RenderKeepsTheFailureOfAnUnreadableSource)
{
    test::TempAppDir app;
    const QString bad = app.write_file("bad.png", "not an image");
    const MarkedCopy copy = render_marked_copy(bad, "X", "bad_encrypted.png", "common");
    ASSERT_TRUE(copy.error);
    EXPECT_FALSE(copy.ok());
    try {
        std::rethrow_exception(copy.error);
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("无法解码图片: ")) << error.what();
    }
}

TEST(MarkedCopy, ARefusedEncodingWritesNothingAndNamesTheTarget)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    test::write_bytes(target, "");  // the claimed name
    MarkedCopy refused;
    refused.encode_refused = true;
    try {
        write_marked_copy(target, refused);
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "无法编码并保存图片: " + QDir::toNativeSeparators(target));
    }
    EXPECT_EQ(test::read_bytes(target), QByteArray());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a_encrypted.png"});
}

TEST(MarkedCopy, WriteReplacesTheClaimedEmptyFileWithTheWholeImage)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    test::write_bytes(target, "");
    MarkedCopy copy;
    copy.encoded = QByteArray(300000, 'x');
    write_marked_copy(target, copy);
    EXPECT_EQ(test::read_bytes(target), copy.encoded);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a_encrypted.png"});
}

}  // namespace
}  // namespace tessivo::gui::detail
