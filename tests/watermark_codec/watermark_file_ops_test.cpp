/*
 * Marks synthetic pictures on disk and reads the signature back from untouched, recompressed,
 * resized and faded copies, and from input that cannot be read. Reading works through a list of
 * strategies, each naming a size to which the image is brought before one attempt: a reference
 * size, the size recorded under a file hash, the image as decoded, then the other recorded sizes.
 * The first sure reading ends the search, and otherwise the least risky weak one is reported as
 * uncertain. The file tests share a temporary folder that holds the evidence database, so the
 * sizes a test records steer its later extractions. The loop tests replace the engine with fake
 * attempts chosen by trial width and hold the parallel loop to the result of the ordered one.
 */
#include "watermark_codec/watermark_file_ops.h"
#include "watermark_engine/watermark_core.h"

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/temp_app_dir.h"
#include "support/synthetic_photo.h"
#include "utils/app_config.h"
#include "utils/errors.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_engine/watermark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace tessivo::watermark_codec {
namespace {

using detail::ExtractionStrategy;

// The same size and seed must give the same pixels each time, because tests build the picture
// again to compare it with a file written earlier.
cv::Mat textured_image(int width, int height, int seed = 7)
{
    return test::synthetic_photo(width, height, static_cast<std::uint64_t>(seed), 6);
}

QString write_png(const test::TempAppDir& dir, const QString& name, const cv::Mat& img)
{
    const QString path = dir.file(name);
    imwrite_bgr(path, img);
    return path;
}

// Stores a record whose only purpose is its image size, which then becomes a candidate for
// resizing. Without a hash the key is a running number padded to 64 digits, so each such call adds
// a record of its own. The test is for null and not for empty: an empty string is used as the key
// itself, which BlankHashLooksUpTheEmptyKey needs.
void record_size(int w, int h, const QString& hash = QString())
{
    static std::atomic<int> counter{0};
    const QString key = hash.isNull() ? QStringLiteral("%1").arg(++counter, 64, 10, QChar('0')) : hash;
    evidence::upsert_watermark_meta({.file_hash = key, .image_width = w, .image_height = h,
                                     .wm_payload = "AB00000000"});
}

// The folder is a member and so exists before SetUp creates the database in it. gtest builds a new
// fixture for each test, so sizes recorded by one test do not show up as strategies in another.
class WatermarkFiles : public ::testing::Test {
protected:
    void SetUp() override { evidence::init_evidence_db(); }
    test::TempAppDir dir;
};

TEST_F(WatermarkFiles, MarkedFileReadsBackUntouched)
{
    const QString src = write_png(dir, "src.png", textured_image(240, 160));
    const QString dest = dir.file("out/marked.png");
    // The dash and the blank are filtered out and the rest is upper-cased and filled: ab-12 xy
    // becomes AB12XY, then AB12XY0000. The result reports this payload and not the text that was
    // passed in.
    const EmbedResult result = embed_watermark_in_file(src, dest, "ab-12 xy");
    EXPECT_EQ(result.payload, "AB12XY0000");
    EXPECT_EQ(result.width, 240);
    EXPECT_EQ(result.height, 160);
    EXPECT_EQ(read_image_dimensions(dest), (ImageSize{240, 160}));
    EXPECT_EQ(extract_watermark_from_image(dest), "AB12XY0000");
    EXPECT_EQ(extract_blind_watermark_from_image(dest), "AB12XY0000");
    // The source is left as it was.
    EXPECT_EQ(cv::norm(imread_bgr(src), textured_image(240, 160), cv::NORM_INF), 0);
}

// The two modes are compared by the bytes of the written files, so a difference in a single pixel
// shows. The default must match them too; otherwise the same source and signature could give
// different files depending on the mode.
TEST_F(WatermarkFiles, ThreadedAndSequentialEnginesMarkIdentically)
{
    const QString src = write_png(dir, "src.png", textured_image(333, 211, 4));
    detail::embed_watermark_in_file(src, dir.file("threads.png"), "SAME", "multithreading");
    detail::embed_watermark_in_file(src, dir.file("common.png"), "SAME", "common");
    EXPECT_EQ(dir.read_file("threads.png"), dir.read_file("common.png"));
    embed_watermark_in_file(src, dir.file("default.png"), "SAME");
    EXPECT_EQ(dir.read_file("default.png"), dir.read_file("common.png"));

    // Reading back on the engine's threads gives the same bits, marked or not.
    const WatermarkSeeds seeds = load_watermark_seeds();
    // The unmarked source is read as well, since a thread-dependent difference in the estimates
    // could stay hidden behind a clear mark.
    for (const QString& name : {QString("common.png"), QString("src.png")}) {
        const cv::Mat img = imread_bgr(dir.file(name));
        EXPECT_EQ(detail::read_from_bgr(img, seeds, 3), detail::read_from_bgr(img, seeds, 1)) << name.toStdString();
    }
}

TEST_F(WatermarkFiles, EmptySignatureEmbedsTheDefaultPayload)
{
    const QString src = write_png(dir, "src.png", textured_image(200, 120));
    const EmbedResult result = embed_watermark_in_file(src, dir.file("m.png"), QString());
    EXPECT_EQ(result.payload, "WM00000000");
    EXPECT_EQ(extract_watermark_from_image(dir.file("m.png")), "WM00000000");
}

TEST_F(WatermarkFiles, ChinesePathsMarkAndReadBeside)
{
    const QString src = write_png(dir, QString::fromUtf8("商品图/主图.png"), textured_image(200, 150));
    const QString dest = QFileInfo(src).absolutePath() + QString::fromUtf8("/主图_encrypted.png");
    embed_watermark_in_file(src, dest, "SHOP2026");
    EXPECT_EQ(extract_watermark_from_image(dest), "SHOP202600");
}

// The marked picture is encoded again at quality 90, so its pixels differ from the marked ones
// while its size is kept. The signature fills all ten characters, so no padding takes part in the
// comparison.
TEST_F(WatermarkFiles, JpegRecompressedCopyReadsBack)
{
    const QString src = write_png(dir, "photo.png", textured_image(480, 320, 11));
    const QString marked = dir.file("photo_marked.png");
    embed_watermark_in_file(src, marked, "JPEG90TEST");
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", imread_bgr(marked), jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
    QFile f(dir.file("copy.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
    f.close();
    EXPECT_EQ(extract_watermark_from_image(dir.file("copy.jpg")), "JPEG90TEST");
}

// The suffix picks the format without regard to case: .JPG must give a file that begins with the
// JPEG bytes FF D8 FF. The mark therefore has to survive lossy compression in the very file that
// embedding writes.
TEST_F(WatermarkFiles, MarkedJpegFileReadsBack)
{
    const QString src = write_png(dir, "photo.png", textured_image(400, 300, 5));
    embed_watermark_in_file(src, dir.file("photo.JPG"), "JPGFILE");
    EXPECT_TRUE(dir.read_file("photo.JPG").startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(extract_watermark_from_image(dir.file("photo.JPG")), "JPGFILE000");
}

// A resized copy no longer lines up with the blocks of the marked picture, so it must be scaled
// back before it can be read. The 240 x 160 copy is readable only at 480 x 320, the size that was
// recorded.
TEST_F(WatermarkFiles, HalfSizeCopyReadsBackThroughItsRecordedSize)
{
    const QString src = write_png(dir, "photo.png", textured_image(480, 320, 3));
    const QString marked = dir.file("marked.png");
    embed_watermark_in_file(src, marked, "HALFSIZE42");
    cv::Mat half;
    cv::resize(imread_bgr(marked), half, cv::Size(240, 160), 0, 0, cv::INTER_AREA);
    const QString copy = write_png(dir, "half.png", half);

    // Sizes listed before and after the marked one (widest first).
    record_size(640, 480);
    record_size(480, 320);
    record_size(300, 200);
    record_size(120, 90);

    EXPECT_EQ(extract_watermark_from_image(copy), "HALFSIZE42");

    // The native attempt gives no payload; the recorded size does, and the
    // sizes after it are not tried.
    const auto strategies = detail::build_extraction_strategies(std::nullopt, QString());
    // The ordered loop calls the attempt on this thread, one trial after another, so the list
    // needs no lock and keeps the order of the attempts.
    std::vector<cv::Size> tried;
    const SignatureReadback readback = detail::run_attempts_in_order(half, strategies, [&](const cv::Mat& trial) {
        tried.push_back(trial.size());
        return detail::read_from_bgr(trial);
    });
    EXPECT_EQ(readback.outcome, SignatureReadback::Outcome::Found);
    EXPECT_EQ(readback.signature, "HALFSIZE42");
    // Native comes first, then the recorded sizes from the widest down. 640 x 480 fails, 480 x 320
    // succeeds, and 300 x 200 and 120 x 90 must not appear.
    EXPECT_EQ(tried, (std::vector<cv::Size>{{240, 160}, {640, 480}, {480, 320}}));
}

TEST_F(WatermarkFiles, ReferenceSizeAndDatabaseSizeCalibrate)
{
    const QString src = write_png(dir, "photo.png", textured_image(360, 240, 9));
    const QString marked = dir.file("marked.png");
    embed_watermark_in_file(src, marked, "REFSIZE");
    cv::Mat scaled;
    cv::resize(imread_bgr(marked), scaled, cv::Size(270, 180), 0, 0, cv::INTER_LINEAR);
    const QString copy = write_png(dir, "scaled.png", scaled);

    // No size has been recorded at this point, so the reference alone leads from 270 x 180 back to
    // 360 x 240.
    EXPECT_EQ(extract_watermark_from_image(copy, ImageSize{360, 240}), "REFSIZE000");
    const QString hash = "AbCdEf0123";
    record_size(360, 240, hash.toLower());
    // The record is stored under the lower-case hash; the lookup has to trim the blanks and the
    // line break and lower the case before it can match.
    EXPECT_EQ(extract_watermark_from_image(copy, std::nullopt, "  " + hash + "\n"), "REFSIZE000");
}

TEST_F(WatermarkFiles, UnmarkedImageGivesNoSignatureOverManyRecordedSizes)
{
    const QString path = write_png(dir, "plain.png", textured_image(320, 240, 21));
    // Widths step by 9 from 100 to 541, so the 50 sizes are all distinct. With the native attempt
    // that makes 51 chances for noise to pass as a payload.
    for (int k = 0; k < 50; ++k)
        record_size(100 + 9 * k, 80 + 5 * (k % 13));
    ASSERT_GE(evidence::list_distinct_evidence_image_dimensions().size(), 50u);
    const QString text = extract_watermark_from_image(path);
    EXPECT_FALSE(has_payload_form(text)) << text.toStdString();
}

// A mark blended away step by step: from nothing, through readings that may
// be wrong, to a sure one; no wrong signature is ever found.
TEST_F(WatermarkFiles, AFadingMarkIsUncertainBeforeItIsFoundAndNeverMisreadAsFound)
{
    const cv::Mat plain = textured_image(480, 320, 7);
    const QString src = write_png(dir, "plain.png", plain);
    embed_watermark_in_file(src, dir.file("marked.png"), "M3N7C0F2EE");
    const cv::Mat marked = imread_bgr(dir.file("marked.png"));
    std::map<SignatureReadback::Outcome, int> seen;
    for (int step = 1; step <= 25; ++step) {
        const double strength = 0.02 * step;
        cv::Mat blend;
        // The weights add up to 1, so the picture keeps its brightness and only the mark's share
        // changes: at step 10 a fifth of the mark is left.
        cv::addWeighted(marked, strength, plain, 1 - strength, 0, blend);
        const SignatureReadback readback = read_back_signature(write_png(dir, "blend.png", blend));
        ++seen[readback.outcome];
        // Only a Found reading comes out of extract_watermark_from_image. An uncertain one must
        // give empty text there, so that callers who see only the string do not take a guess for a
        // signature.
        if (readback.outcome == SignatureReadback::Outcome::Found)
            EXPECT_EQ(readback.signature, "M3N7C0F2EE") << "strength " << strength;
        else
            EXPECT_EQ(extract_watermark_from_image(dir.file("blend.png")), "") << "strength " << strength;
    }
    // All three outcomes must occur. If the strengths covered only one of them, the checks in the
    // loop would hold without testing the transitions.
    for (const auto outcome : {SignatureReadback::Outcome::None, SignatureReadback::Outcome::Uncertain,
                               SignatureReadback::Outcome::Found})
        EXPECT_GT(seen[outcome], 0) << int(outcome);
}

// The two directions treat lack of room differently. Extraction returns empty text, since a small
// picture simply has no mark, while embedding throws and must not leave a file behind.
TEST_F(WatermarkFiles, ImageTooSmallForTheBits)
{
    const QString tiny = write_png(dir, "tiny.png", textured_image(60, 60));
    EXPECT_EQ(extract_watermark_from_image(tiny), "");
    EXPECT_THROW(embed_watermark_in_file(tiny, dir.file("tiny_out.png"), "AB"), CapacityError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("tiny_out.png")));
    // 71 x 71 has 81 blocks: just enough for 80 bits.
    const QString just = write_png(dir, "just.png", textured_image(71, 71));
    EXPECT_NO_THROW(embed_watermark_in_file(just, dir.file("just_out.png"), "AB"));
}

// The content decides how a file is read, not its name: PNG bytes load without a suffix or with an
// unknown one. Empty, undecodable and missing files, and a folder in place of a file, all give an
// Error of kind NotFound with its own message text, and extraction and embedding must report the
// same one.
TEST_F(WatermarkFiles, BadInputFilesGiveTheReadingErrors)
{
    const QString png_bytes_path = write_png(dir, "ok.png", textured_image(120, 90));
    QFile ok(png_bytes_path);
    ASSERT_TRUE(ok.open(QIODevice::ReadOnly));
    const QByteArray png = ok.readAll();
    const QString no_suffix = dir.write_file("picture", png);
    const QString odd_suffix = dir.write_file("picture.abc", png);
    const QString empty = dir.write_file("empty.png", QByteArray());
    const QString junk = dir.write_file("junk.jpg", "plain text, not a picture");
    const QString folder = dir.file("folder.jpg");
    QDir().mkpath(folder);
    const QString missing = dir.file(QString::fromUtf8("缺失/none.png"));

    const QString missing_prefix = QString::fromUtf8("找不到图片文件: ");
    const QString empty_prefix = QString::fromUtf8("图片文件为空或无法读取: ");
    const QString junk_prefix = QString::fromUtf8("无法解码图片 ");
    struct Case {
        QString path;
        QString prefix;  // empty: reads fine
        QString suffix = {};
    };
    const Case cases[] = {{no_suffix, {}},
                          {odd_suffix, {}},
                          {empty, empty_prefix},
                          {junk, junk_prefix, QString::fromUtf8("：图片格式不受支持或已损坏")},
                          {folder, missing_prefix},
                          {missing, missing_prefix}};
    for (const Case& c : cases) {
        // An empty prefix marks input that reads well, where only the absence of an exception is
        // checked. Otherwise the message must equal prefix, path with native separators and suffix
        // exactly, so a reworded message or a changed path form fails here.
        const auto check = [&](const char* what, const std::function<void()>& call) {
            if (c.prefix.isEmpty()) {
                EXPECT_NO_THROW(call()) << what << " " << c.path.toStdString();
                return;
            }
            try {
                call();
                ADD_FAILURE() << what << ": no error for " << c.path.toStdString();
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::NotFound);
                EXPECT_EQ(QString::fromStdString(e.what()), c.prefix + QDir::toNativeSeparators(c.path) + c.suffix);
            }
        };
        check("extract", [&] { extract_watermark_from_image(c.path); });
        const QString dest = dir.file("out/" + QFileInfo(c.path).fileName() + ".png");
        check("embed", [&] { embed_watermark_in_file(c.path, dest, "AB"); });
        // The destination exists exactly when the source could be read, so a failed embedding
        // leaves no file.
        EXPECT_EQ(QFileInfo::exists(dest), c.prefix.isEmpty()) << c.path.toStdString();
    }
}

// An unknown suffix and no suffix are different cases: .xyz has no encoder and throws without
// leaving a file, while a name without any suffix is written as PNG.
TEST_F(WatermarkFiles, UnknownDestinationSuffixWritesNothing)
{
    const QString src = write_png(dir, "src.png", textured_image(120, 90));
    EXPECT_THROW(embed_watermark_in_file(src, dir.file("out.xyz"), "AB"), cv::Exception);
    EXPECT_FALSE(QFileInfo::exists(dir.file("out.xyz")));
    embed_watermark_in_file(src, dir.file("noext"), "AB");
    EXPECT_TRUE(dir.read_file("noext").startsWith("\x89PNG"));
}

// A seed may be given as a number or as a string of digits. Extraction uses the seeds in force at
// the time of reading, so a file marked under the default seeds yields no payload once others are
// set, and reads again after the settings are cleared. A load therefore has to follow changed
// settings and not keep earlier values.
TEST_F(WatermarkFiles, SeedsComeFromTheSettings)
{
    const QString src = write_png(dir, "src.png", textured_image(200, 150));
    embed_watermark_in_file(src, dir.file("default.png"), "SEEDTEST");

    utils::save_app_config({{"wm_password_wm", 12345678}, {"wm_password_img", "87654321"}});
    EXPECT_EQ(load_watermark_seeds().password_wm, 12345678u);
    EXPECT_EQ(load_watermark_seeds().password_img, 87654321u);
    EXPECT_FALSE(has_payload_form(extract_watermark_from_image(dir.file("default.png"))));
    embed_watermark_in_file(src, dir.file("custom.png"), "SEEDTEST");
    EXPECT_EQ(extract_watermark_from_image(dir.file("custom.png")), "SEEDTEST00");

    utils::save_app_config(utils::JsonObject::object());
    EXPECT_EQ(load_watermark_seeds().password_wm, WM_PASSWORD_WM);
    EXPECT_EQ(load_watermark_seeds().password_img, WM_PASSWORD_IMG);
    EXPECT_EQ(extract_watermark_from_image(dir.file("default.png")), "SEEDTEST00");
}

// A seed has to fit 32 unsigned bits: 0 and 4294967295 are accepted, -1 and 4294967296 are not.
// Text without digits, null and a boolean are refused as well, and one bad seed fails the load of
// both instead of falling back to the default.
TEST_F(WatermarkFiles, InvalidSeedSettingsAreRefused)
{
    for (const utils::JsonObject& bad :
         {utils::JsonObject{{"wm_password_wm", -1}}, utils::JsonObject{{"wm_password_img", 4294967296LL}},
          utils::JsonObject{{"wm_password_wm", "seed"}}, utils::JsonObject{{"wm_password_img", nullptr}},
          utils::JsonObject{{"wm_password_wm", true}}}) {
        utils::save_app_config(bad);
        EXPECT_THROW(load_watermark_seeds(), ValueError) << bad.dump();
    }
    utils::save_app_config({{"wm_password_wm", 0}, {"wm_password_img", 4294967295LL}});
    EXPECT_EQ(load_watermark_seeds().password_wm, 0u);
    EXPECT_EQ(load_watermark_seeds().password_img, 4294967295u);
}

TEST_F(WatermarkFiles, EngineObjectsCarryTheApplicationSettings)
{
    auto bwm = create_watermark();
    EXPECT_EQ(bwm->password_wm, WM_PASSWORD_WM);
    EXPECT_EQ(bwm->engine_core.password_img, WM_PASSWORD_IMG);
    EXPECT_TRUE(bwm->engine_core.pool.is_common());
    // The first object is still alive during the comparison, so its address cannot be reused and
    // different pointers do mean a new engine for each call.
    EXPECT_NE(create_watermark().get(), bwm.get());
    apply_robust_embed_strength(*bwm);
    EXPECT_EQ(bwm->engine_core.d1, 60);
    EXPECT_EQ(bwm->engine_core.d2, 30);
}

// Uses plain TEST because the fixture's SetUp would create the database before the folder could
// take its place.
TEST(WatermarkFilesStore, UnusableEvidenceStoreFailsTheExtraction)
{
    test::TempAppDir dir;
    const QString src = dir.file("src.png");
    imwrite_bgr(src, textured_image(160, 120));
    // Marking needs no store.
    embed_watermark_in_file(src, dir.file("m.png"), "AB");
    // A folder where the database file belongs cannot be opened.
    QDir().mkpath(dir.file("evidence.db"));
    // The file carries a readable mark, yet the call must throw: a store that cannot be opened is
    // an error and is not treated as a store without records.
    EXPECT_ANY_THROW(extract_watermark_from_image(dir.file("m.png")));
    // A missing file is reported before the store is touched.
    try {
        extract_watermark_from_image(dir.file("missing.png"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
    }
}

// Inherits the fixture to give these tests a suite name and an empty store. Expectations such as
// native_only() hold only while nothing else has been recorded.
class Strategies : public WatermarkFiles {};

// A strategy without a size stands for the image as decoded.
std::vector<ExtractionStrategy> native_only() { return {{"native", std::nullopt}}; }

// The expected order is reference, database, native, then the recorded sizes by falling width. A
// size appears once, under the first name that claims it: with 800 x 600 as both reference and
// database size only the reference entry remains, and the history loses that size too. Sizes with
// a zero or negative side are left out wherever they come from, which is why 0 x 480 is never
// expected.
TEST_F(Strategies, OrderAndDuplicates)
{
    record_size(800, 600, "hash-a");
    record_size(1024, 768);
    record_size(800, 600);
    record_size(640, 480);
    record_size(640, 480);
    record_size(0, 480);
    const std::vector<ExtractionStrategy> history = {
        {"history_guess", ImageSize{1024, 768}},
        {"history_guess", ImageSize{800, 600}},
        {"history_guess", ImageSize{640, 480}},
    };
    // Both lists are taken by value, so the shared history stays unchanged from case to case.
    auto with = [&](std::vector<ExtractionStrategy> head, std::vector<ExtractionStrategy> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const ExtractionStrategy native{"native", std::nullopt};

    struct Case {
        const char* what;
        std::optional<ImageSize> reference;
        QString hash;
        std::vector<ExtractionStrategy> expected;
    };
    const Case cases[] = {
        {"nothing given", std::nullopt, QString(), with({native}, history)},
        {"reference", ImageSize{300, 200}, QString(),
         with({{"reference", ImageSize{300, 200}}, native}, history)},
        {"reference not positive", ImageSize{0, 600}, QString(), with({native}, history)},
        {"negative reference", ImageSize{800, -1}, QString(), with({native}, history)},
        {"reference equal to a recorded size", ImageSize{640, 480}, QString(),
         with({{"reference", ImageSize{640, 480}}, native},
              {history[0], history[1]})},
        {"database", std::nullopt, " HASH-A\t",
         with({{"database", ImageSize{800, 600}}, native}, {history[0], history[2]})},
        {"reference equal to database", ImageSize{800, 600}, "hash-a",
         with({{"reference", ImageSize{800, 600}}, native}, {history[0], history[2]})},
        {"unknown hash", std::nullopt, "no-such-hash", with({native}, history)},
        {"empty hash", std::nullopt, "", with({native}, history)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::build_extraction_strategies(c.reference, c.hash), c.expected) << c.what;
    }
}

// Emptiness is tested before trimming. A hash of three blanks passes that test, is trimmed to the
// empty key and finds the record.
TEST_F(Strategies, BlankHashLooksUpTheEmptyKey)
{
    // A record stored under the empty key is found by a hash of blanks only.
    record_size(123, 77, "");
    const ExtractionStrategy native{"native", std::nullopt};
    const auto blanks = detail::build_extraction_strategies(std::nullopt, "   ");
    ASSERT_GE(blanks.size(), 2u);
    EXPECT_EQ(blanks[0], (ExtractionStrategy{"database", ImageSize{123, 77}}));
    EXPECT_EQ(blanks[1], native);
    // An empty or null hash skips the lookup, so native comes first even though a record with the
    // empty key exists.
    EXPECT_EQ(detail::build_extraction_strategies(std::nullopt, "")[0], native);
    EXPECT_EQ(detail::build_extraction_strategies(std::nullopt, QString())[0], native);
}

// The hash is found, but a size of zero cannot be scaled to. The record must appear neither as
// database entry nor in the history.
TEST_F(Strategies, RecordedSizeOfZeroGivesNoDatabaseEntry)
{
    record_size(0, 0, "zero");
    EXPECT_EQ(detail::build_extraction_strategies(std::nullopt, "zero"), native_only());
}

// Fake attempts keyed by the trial image's width, so that tables of
// readings can be run through the real strategy loops.
struct FakeOutcome {
    bool fails = false;
    QString text;  // the engine's split
    QString signature;
    double risk = 1.0;
};

// Split and fitted signature agree and the risk is zero, so the search must stop here.
FakeOutcome sure(const char* signature)
{
    return {false, signature, signature, 0.0};
}
// The signature must have payload form, which makes the reading a candidate for Uncertain; the
// risk then decides its rank among the others.
FakeOutcome weak(const char* signature, double risk)
{
    return {false, signature, signature, risk};
}
// The fitted signature has payload form on purpose, since a fit can always end in valid
// characters. Only the high risk and the malformed split mark it as noise, so the text passed in
// must not have payload form itself.
FakeOutcome noise(const char* text)
{
    return {false, text, "NOISE00000", 0.99};
}
const FakeOutcome FAILS{true, "", "", 1.0};

// The table is captured by reference and must outlive the returned attempt. The width selects the
// row, counted from 1: a trial three pixels wide reads table[2]. A width outside the table throws
// from at() instead of reading a wrong row. The table is never written, so parallel attempts can
// share it.
detail::ExtractionAttempt fake_attempt(const std::vector<FakeOutcome>& table)
{
    return [&table](const cv::Mat& trial) -> SignatureReading {
        const FakeOutcome& o = table.at(static_cast<std::size_t>(trial.cols - 1));
        if (o.fails)
            throw CapacityError("too small");
        return {o.text, o.signature, o.risk};
    };
}

// Strategy k asks for k + 1 by 1 pixels, which is the width fake_attempt turns back into row k.
std::vector<ExtractionStrategy> sized_strategies(std::size_t n)
{
    std::vector<ExtractionStrategy> s;
    for (std::size_t k = 0; k < n; ++k)
        s.push_back({"history_guess", ImageSize{int(k) + 1, 1}});
    return s;
}

using Outcome = SignatureReadback::Outcome;

TEST(AttemptLoop, ChoosesLikeTheOrderedLoop)
{
    const cv::Mat img(1, 1, CV_8UC3, cv::Scalar(0));
    struct Case {
        const char* what;
        std::vector<FakeOutcome> table;
        SignatureReadback expected;
    };
    // A sure reading wins over weak ones found earlier. Without one, the lowest risk wins and the
    // earlier entry on a tie: of 0.3, 0.1 and 0.1 the second is reported. Noise and failures leave
    // the default result, and a CapacityError only skips its own attempt.
    const Case cases[] = {
        {"the first sure reading is found",
         {noise("ZZ"), sure("AB00000000"), sure("CD00000000")},
         {Outcome::Found, "AB00000000", 0.0}},
        {"a weak reading lets the search go on to a sure one",
         {weak("M3N7A0F2EE", 0.2), noise("ab12"), sure("M3N7C0F2EE")},
         {Outcome::Found, "M3N7C0F2EE", 0.0}},
        {"the least likely misread of the weak ones, the earliest among equals",
         {weak("AB00000001", 0.3), noise("XY"), weak("AB00000002", 0.1), weak("AB00000003", 0.1)},
         {Outcome::Uncertain, "AB00000002", 0.1}},
        {"a split of payload form is a mark even when the fit is poor",
         {noise("--"), {false, "XY12345678", "XY12345670", 0.9}},
         {Outcome::Uncertain, "XY12345670", 0.9}},
        {"a split of payload form without a fitted signature is shown as split",
         {{false, "XY12345678", "", 1.0}},
         {Outcome::Uncertain, "XY12345678", 1.0}},
        {"noise is no reading at all", {noise("AB12"), noise("abcdefghij"), noise("ABCDEFGHI")}, {}},
        {"all fail", {FAILS, FAILS}, {}},
        {"failures are skipped", {FAILS, noise("AB"), FAILS, sure("PAYLOAD123")}, {Outcome::Found, "PAYLOAD123", 0.0}},
    };
    for (const Case& c : cases) {
        const auto strategies = sized_strategies(c.table.size());
        EXPECT_EQ(detail::run_attempts_in_order(img, strategies, fake_attempt(c.table)), c.expected) << c.what;
        // The tables hold at most four entries, so eight threads also cover the case of more
        // threads than attempts.
        for (unsigned threads : {2u, 3u, 8u})
            EXPECT_EQ(detail::run_attempts_in_parallel(img, strategies, fake_attempt(c.table), threads),
                      c.expected)
                << c.what << " on " << threads << " threads";
    }
}

// Only failures of the attempt itself are skipped; an error from scaling ends the whole call. The
// native entry needs no scaling and gives a weak reading, so the loop goes on to the second entry,
// where resizing the empty array throws.
TEST(AttemptLoop, ResizeErrorEndsTheCall)
{
    const cv::Mat empty;  // an empty array cannot be scaled
    const std::vector<ExtractionStrategy> strategies = {{"native", std::nullopt},
                                                        {"history_guess", ImageSize{10, 10}}};
    const auto attempt = [](const cv::Mat&) { return SignatureReading{"ABCD", "ABCD000000", 0.3}; };
    EXPECT_THROW(detail::run_attempts_in_order(empty, strategies, attempt), cv::Exception);
    EXPECT_THROW(detail::run_attempts_in_parallel(empty, strategies, attempt, 4), cv::Exception);
    // A signature found before the failing resize is returned.
    const auto payload = [](const cv::Mat&) { return SignatureReading{"AB00000000", "AB00000000", 0.0}; };
    // The ordered loop would stop at the sure native reading and never reach the resize. The
    // parallel run may meet the error first on another thread and still has to return the
    // signature.
    EXPECT_EQ(detail::run_attempts_in_parallel(empty, strategies, payload, 4),
              (SignatureReadback{Outcome::Found, "AB00000000", 0.0}));
}

// The data pointers show that no copy is made for the native trial, nor for a recorded size equal
// to the image's own. The last trial follows a 30 x 20 one, so it also shows that scaling starts
// from the decoded image and not from the previous trial.
TEST(AttemptLoop, NativeTrialIsTheDecodedImageAndScalingStartsFromIt)
{
    const cv::Mat img(40, 60, CV_8UC3, cv::Scalar(1, 2, 3));
    const std::vector<ExtractionStrategy> strategies = {
        {"native", std::nullopt}, {"history_guess", ImageSize{30, 20}}, {"history_guess", ImageSize{60, 40}}};
    std::vector<const uchar*> data;
    std::vector<cv::Size> sizes;
    detail::run_attempts_in_order(img, strategies, [&](const cv::Mat& t) {
        data.push_back(t.data);
        sizes.push_back(t.size());
        return SignatureReading{};
    });
    EXPECT_EQ(sizes, (std::vector<cv::Size>{{60, 40}, {30, 20}, {60, 40}}));
    EXPECT_EQ(data[0], img.data);
    EXPECT_EQ(data[2], img.data);
}

TEST(AttemptLoop, ParallelRunMatchesTheOrderedLoopOnRandomTables)
{
    const cv::Mat img(1, 1, CV_8UC3, cv::Scalar(0));
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(2026);
    // Two weak readings share the risk 0.2 with different signatures, so a parallel run that kept
    // whichever finished first would differ from the ordered result.
    const FakeOutcome pool[] = {noise(""), noise("AB12"), weak("AB00000001", 0.2), weak("AB00000002", 0.2),
                                weak("AB00000003", 0.05), {false, "XY12345678", "", 1.0}, FAILS};
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = 1 + rng() % 40;
        std::vector<FakeOutcome> table(n);
        for (std::size_t k = 0; k < n; ++k) {
            // About three rows in a hundred are sure, each with its own P and nine digits. Many
            // tables thus have no sure reading, and where there are several, the signature shows
            // which one was taken.
            if (rng() % 100 < 3) {
                const QString found = QString("P%1").arg(rng() % 1000000000, 9, 10, QChar('0'));
                table[k] = {false, found, found, 0.0};
            } else {
                table[k] = pool[rng() % std::size(pool)];
            }
        }
        const auto strategies = sized_strategies(n);
        const SignatureReadback ordered = detail::run_attempts_in_order(img, strategies, fake_attempt(table));
        const unsigned threads = 2 + rng() % 7;
        // Budgets from one attempt at a time to all at once.
        const std::size_t budget = std::size_t(1) << (rng() % 10);
        EXPECT_EQ(detail::run_attempts_in_parallel(img, strategies, fake_attempt(table), threads, budget), ordered)
            << "round " << round << " with a budget of " << budget;
    }
}

// The attempts in flight never hold more than the budget together; an
// attempt larger than the whole budget still runs, alone.
TEST(AttemptLoop, MemoryBudgetBoundsTheAttemptsInFlight)
{
    const cv::Mat img(100, 100, CV_8UC3, cv::Scalar(0));
    const std::vector<ExtractionStrategy> strategies(24, {"history_guess", ImageSize{120, 100}});
    const std::size_t one = detail::attempt_memory_bytes(img, strategies[0]);
    // A scaled trial counts three bytes per pixel more than a native one, for its own 8-bit copy
    // with three channels.
    EXPECT_EQ(one, std::size_t(120 * 100 * (detail::ENGINE_READ_BYTES_PER_PIXEL + 3)));
    EXPECT_EQ(detail::attempt_memory_bytes(img, {"native", std::nullopt}),
              std::size_t(100 * 100 * detail::ENGINE_READ_BYTES_PER_PIXEL));

    // n attempts on 8 threads: their arrays and the strips of 8 engine
    // threads or more (each attempt's share of the processors, rounded up).
    const std::size_t strips = watermark_engine::strip_work_bytes(120);
    // (8 + n - 1) / n is 8 / n rounded up, the engine threads of each attempt. Two attempts run 4
    // threads each and need 8 strips, three run 3 each and need 9.
    const auto fits = [&](std::size_t n) { return n * one + n * ((8 + n - 1) / n) * strips; };
    const struct {
        std::size_t budget;
        int most_in_flight;
    } cases[] = {{1, 1}, {one, 1}, {one * 3, 1}, {fits(2) - 1, 1}, {fits(2), 2}, {fits(4), 4}};
    for (const auto& c : cases) {
        std::atomic<int> running{0}, most{0};
        const auto attempt = [&](const cv::Mat&) {
            const int now = ++running;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange loads the current value into
            // seen, so the loop ends either when this count is stored or when another thread has
            // already recorded one at least as high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // The pause makes attempts overlap; if they returned at once, a breach of the budget
            // could go unnoticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            // The text has no payload form and the risk is 1, so the search never stops early and
            // all 24 attempts pass through the budget.
            return SignatureReading{"x", "", 1.0};
        };
        EXPECT_EQ(detail::run_attempts_in_parallel(img, strategies, attempt, 8, c.budget).outcome, Outcome::None);
        // Only an upper bound is checked, as the scheduler need not ever bring the allowed number
        // together.
        EXPECT_LE(most.load(), c.most_in_flight) << "budget " << c.budget;
        EXPECT_GE(most.load(), 1);
    }
}

TEST(AttemptLoop, EngineThreadsFillTheProcessorsTheBudgetLeavesIdle)
{
    // The pixels are left unset, as the expected numbers rest on sizes alone. A width of 4001
    // differs from the photo's 4000, so each trial needs a scaled copy and is charged for it.
    const cv::Mat photo(3000, 4000, CV_8UC3);
    const auto sizes = [](int w, int h, std::size_t n) {
        return std::vector<ExtractionStrategy>(n, {"history_guess", ImageSize{w, h}});
    };
    const std::size_t twelve_mp = detail::attempt_memory_bytes(photo, sizes(4001, 3000, 1)[0]);
    const std::size_t strips = watermark_engine::strip_work_bytes(4001);
    // The result is the number of threads divided by the attempts that fit at once, rounded up.
    // Four attempts on 8 threads get 2 each, and on 15 threads 4 each, which is why that budget
    // counts 16 strips. Without room for strips only three attempts fit and get 3 each. With two
    // strategies two attempts share 8 threads, 4 each, however large the budget, and an empty list
    // gives all 8.
    const struct {
        std::vector<ExtractionStrategy> strategies;
        int threads;
        std::size_t budget;
        int expected;
    } cases[] = {
        {sizes(1633, 1224, 200), 8, detail::ATTEMPTS_MEMORY_BUDGET, 1},  // small sizes: one attempt a processor
        {sizes(4001, 3000, 200), 8, twelve_mp * 4 + 8 * strips, 2},
        {sizes(4001, 3000, 200), 15, twelve_mp * 4 + 16 * strips, 4},
        {sizes(4001, 3000, 200), 8, twelve_mp * 4, 3},  // the strips leave room for three only
        {sizes(4001, 3000, 200), 8, twelve_mp / 2, 8},  // one at a time on every processor
        {sizes(4001, 3000, 2), 8, twelve_mp * 100, 4},  // two attempts only
        {{}, 8, detail::ATTEMPTS_MEMORY_BUDGET, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::engine_threads_per_attempt(photo, c.strategies, c.threads, c.budget), c.expected)
            << c.strategies.size() << " sizes on " << c.threads << " threads";
}

}  // namespace
}  // namespace tessivo::watermark_codec
