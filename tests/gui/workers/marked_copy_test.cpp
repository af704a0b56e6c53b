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

// Encoded bytes standing for a marked copy.
watermark_codec::EncodedBytes bytes_of(const std::string& text)
{
    // The range ends before the string's terminating zero, so "bytes" gives exactly five bytes.
    return {text.begin(), text.end()};
}


// The test images are 128 by 128, so both estimates are 16384 pixels times RENDER_BYTES_PER_PIXEL.
// PNG and JPEG give the same number although their files differ in length, since the estimate
// follows the pixels. A file without a readable header gives nullopt, not zero, so that "unknown"
// cannot pass for "needs no memory".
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
    // Rendering does not throw for a bad source: the exception is stored in the result, to be
    // raised later by whoever takes the copy.
    const MarkedCopy copy = render_marked_copy(bad, "X", "bad_encrypted.png", "common", watermark_codec::WatermarkSeeds{});
    // Fatal, because rethrow_exception on a null pointer is undefined behaviour.
    ASSERT_TRUE(copy.error);
    EXPECT_FALSE(copy.ok());
    try {
        std::rethrow_exception(copy.error);
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "无法解码图片 " + QDir::toNativeSeparators(bad) + "：图片格式不受支持或已损坏");
    }
}

// A refused encoding sets a flag and leaves error empty. Staging then writes nothing, and the
// message is built only at placing, where the target name is obtained from the callback.
TEST(MarkedCopy, ARefusedEncodingIsReportedWithTheTargetsName)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    MarkedCopy refused;
    refused.encode_refused = true;
    stage_marked_copy(refused, target, [](const QString&) { return QString("unused"); });
    EXPECT_TRUE(refused.staged_path.isEmpty());
    try {
        place_marked_copy(refused, [&](qint64) { return target; });
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "无法编码并保存图片: " + QDir::toNativeSeparators(target));
    }
    // The Hidden flag matters: staged names begin with a dot, and a leftover would otherwise go
    // unlisted on Unix.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MarkedCopy, StagedCopyIsFingerprintedAndTakesTheFirstFreeName)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("a_encrypted.png");
    MarkedCopy copy;
    // Parentheses select the count constructor: 300000 bytes of 'x'. The fake fingerprint below
    // returns the size it reads from disk, so "hash of 300000" proves that the whole content was
    // written before the fingerprint was taken.
    copy.encoded = watermark_codec::EncodedBytes(300000, 'x');
    QString fingerprinted;
    stage_marked_copy(copy, target, [&](const QString& path) {
        fingerprinted = path;
        return QString("hash of ") + QString::number(test::read_bytes(path).size());
    });
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(fingerprinted, copy.staged_path);
    EXPECT_EQ(copy.file_hash, "hash of 300000");
    // The encoded bytes are released once they are on disk, so a staged copy waiting for its turn
    // does not hold them in memory.
    EXPECT_TRUE(copy.encoded.empty());
    EXPECT_TRUE(QFileInfo(copy.staged_path).fileName().startsWith(".a_encrypted.png."));

    // The first name is taken before the check, the second one between the
    // check and the placing: both keep their files.
    test::write_bytes(target, "earlier");
    // Counter 1 is the plain target, 2 gives a_encrypted_2.png and 3 gives a_encrypted_3.png.
    const auto name_of = [&](qint64 counter) {
        return counter == 1 ? target : QDir(dir.path()).filePath(QString("a_encrypted_%1.png").arg(counter));
    };
    QStringList tried;
    // The hook runs after a candidate was found free and before the rename. Counter 1 already
    // exists and does not reach it; for counter 2 the hook creates the file itself, so the rename
    // must refuse to overwrite and move on to counter 3.
    const QString placed = place_marked_copy(copy, name_of, [&](const QString& candidate) {
        tried.append(QFileInfo(candidate).fileName());
        if (tried.size() == 1)
            test::write_bytes(candidate, "another run's copy");
    });
    EXPECT_EQ(tried, (QStringList{"a_encrypted_2.png", "a_encrypted_3.png"}));
    EXPECT_EQ(placed, name_of(3));
    EXPECT_EQ(test::read_bytes(placed), QByteArray(300000, 'x'));
    EXPECT_EQ(test::read_bytes(target), "earlier");
    EXPECT_EQ(test::read_bytes(name_of(2)), "another run's copy");
    // Three names and no staged file: placing moved the file instead of copying it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"a_encrypted.png", "a_encrypted_2.png", "a_encrypted_3.png"}));
}

// A failed fingerprint is kept in hash_error, apart from error, so the copy still counts as ok and
// its staged file remains usable.
TEST(MarkedCopy, FingerprintFailureIsKeptAndDiscardLeavesNothing)
{
    QTemporaryDir dir;
    MarkedCopy copy;
    copy.encoded = bytes_of("bytes");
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
    copy.encoded = bytes_of("bytes");
    // The folder "gone" does not exist, and staging must report that instead of creating it.
    stage_marked_copy(copy, QDir(dir.path()).filePath("gone/a_encrypted.png"), [](const QString&) {
        return QString();
    });
    EXPECT_FALSE(copy.ok());
    EXPECT_TRUE(copy.staged_path.isEmpty());
    try {
        std::rethrow_exception(copy.error);
    } catch (const IoError& error) {
        const QString folder = QDir::toNativeSeparators(QDir(dir.path()).filePath("gone"));
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "无法写入 " + folder + QDir::separator() + "a_encrypted.png：输出目录 " + folder + " 已不存在");
    }
}

TEST(MarkedCopy, PlacingIntoAFolderDeletedMeanwhileNamesTheFolder)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    MarkedCopy copy;
    copy.encoded = bytes_of("bytes");
    stage_marked_copy(copy, QDir(folder).filePath("a_encrypted.png"), [](const QString&) { return QString(); });
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    try {
        // This callback ignores the counter and returns the same path each time, so placing has to
        // recognise the missing folder and throw; trying further counters would not help.
        place_marked_copy(copy, [&](qint64) { return QDir(folder).filePath("a_encrypted.png"); });
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "无法写入 " + QDir::toNativeSeparators(folder) + QDir::separator() +
                                                       "a_encrypted.png：输出目录 " + QDir::toNativeSeparators(folder) +
                                                       " 已不存在");
    }
}

// Leftovers of runs that ended without placing their copies go at the next
// run; a copy another run still holds, and every other name, stays.
TEST(MarkedCopy, OnlyAbandonedStagedCopiesOfOurOwnPatternAreRemoved)
{
    QTemporaryDir dir;
    const QDir out(dir.path());
    // The pattern is a leading dot, a name ending in _encrypted, an extension in either case,
    // sixteen lower-case hex digits and .tmp.
    const QStringList abandoned{".a_encrypted.png.0123456789abcdef.tmp", ".b c_encrypted.JPG.fedcba9876543210.tmp"};
    // Each name misses the pattern in one way: upper-case digits, four digits instead of sixteen,
    // no _encrypted, no leading dot, something after .tmp. The last is a finished copy.
    const QStringList foreign{".a_encrypted.png.0123456789ABCDEF.tmp", ".a_encrypted.png.0123.tmp",
                              ".a.png.0123456789abcdef.tmp",         "a_encrypted.png.0123456789abcdef.tmp",
                              ".a_encrypted.png.0123456789abcdef.tmp.keep", "a_encrypted.png"};
    for (const QString& name : abandoned + foreign)
        test::write_bytes(out.filePath(name), "bytes");
    // A directory whose name fits the pattern; only files may be removed.
    ASSERT_TRUE(out.mkdir(".d_encrypted.png.0123456789abcdef.tmp"));

    MarkedCopy live;  // a run still writing its copy holds it
    live.encoded = bytes_of("live");
    stage_marked_copy(live, out.filePath("c_encrypted.png"), [](const QString&) { return QString(); });
    ASSERT_TRUE(live.ok());
    // Without this match the live copy would survive because of its name, and the test would say
    // nothing about the hold on it.
    ASSERT_TRUE(staged_copy_pattern().match(QFileInfo(live.staged_path).fileName()).hasMatch());

    EXPECT_EQ(remove_abandoned_staged_copies(out.path()), 2);
    for (const QString& name : abandoned)
        EXPECT_FALSE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    for (const QString& name : foreign)
        EXPECT_TRUE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(out.filePath(".d_encrypted.png.0123456789abcdef.tmp")).isDir());
    EXPECT_EQ(test::read_bytes(live.staged_path), "live");

    // Dropping the handle ends the hold but leaves the file on disk, so the same name that was
    // skipped before is now counted and removed.
    live.staged_file.reset();  // its run ended without placing it
    EXPECT_EQ(remove_abandoned_staged_copies(out.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(live.staged_path));
}

}  // namespace
}  // namespace tessivo::gui::detail
