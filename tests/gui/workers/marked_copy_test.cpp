// A marked copy made away from the writing thread: its memory estimate
// from the header, failures kept in the result, the staged file beside the
// target that is fingerprinted, placed by one rename or discarded.
#include "gui/workers/marked_copy.h"

#include <QDir>
#include <QFileInfo>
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
    const MarkedCopy copy = render_marked_copy(bad, "X", "bad_encrypted.png", "common", watermark_codec::WatermarkSeeds{});
    ASSERT_TRUE(copy.error);
    EXPECT_FALSE(copy.ok());
    try {
        std::rethrow_exception(copy.error);
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "无法解码图片 " + QDir::toNativeSeparators(bad) + "：图片格式不受支持或已损坏");
    }
}

TEST(MarkedCopy, ARefusedEncodingIsReportedWithTheTargetsName)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    MarkedCopy refused;
    refused.encode_refused = true;
    stage_marked_copy(refused, target, [](const QString&) { return QString("unused"); });
    EXPECT_TRUE(refused.staged_path.isEmpty());
    try {
        place_marked_copy(refused, target);
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "无法编码并保存图片: " + QDir::toNativeSeparators(target));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MarkedCopy, StagedCopyIsFingerprintedAndPlacedOverTheClaimedNameInOneRename)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    MarkedCopy copy;
    copy.encoded = QByteArray(300000, 'x');
    QString fingerprinted;
    stage_marked_copy(copy, target, [&](const QString& path) {
        fingerprinted = path;
        return QString("hash of ") + QString::number(test::read_bytes(path).size());
    });
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(fingerprinted, copy.staged_path);
    EXPECT_EQ(copy.file_hash, "hash of 300000");
    EXPECT_TRUE(copy.encoded.isEmpty());
    EXPECT_TRUE(QFileInfo(copy.staged_path).fileName().startsWith(".a_encrypted.png."));

    test::write_bytes(target, "");  // the claimed name
    place_marked_copy(copy, target);
    EXPECT_EQ(test::read_bytes(target), QByteArray(300000, 'x'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"a_encrypted.png"});
}

TEST(MarkedCopy, FingerprintFailureIsKeptAndDiscardLeavesNothing)
{
    QTemporaryDir dir;
    MarkedCopy copy;
    copy.encoded = "bytes";
    stage_marked_copy(copy, QDir(dir.path()).filePath("b_encrypted.jpg"),
                      [](const QString&) -> QString { throw IoError("unreadable"); });
    EXPECT_TRUE(copy.ok());
    EXPECT_TRUE(copy.hash_error);
    EXPECT_TRUE(copy.file_hash.isEmpty());
    ASSERT_TRUE(QFileInfo(copy.staged_path).isFile());
    discard_marked_copy(copy);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MarkedCopy, StagingIntoAMissingFolderIsAFailureOfTheCopy)
{
    QTemporaryDir dir;
    MarkedCopy copy;
    copy.encoded = "bytes";
    stage_marked_copy(copy, QDir(dir.path()).filePath("gone/a_encrypted.png"), [](const QString&) {
        return QString();
    });
    EXPECT_FALSE(copy.ok());
    EXPECT_TRUE(copy.staged_path.isEmpty());
}

}  // namespace
}  // namespace tessivo::gui::detail
