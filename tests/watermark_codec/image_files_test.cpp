/*
 * Checks reading, measuring, writing and resizing of images on real files in temporary folders.
 * Reading gives 8-bit images of three channels whatever the file held, and refuses oversized files
 * before decoding. Writing picks the format from the suffix, creates parent folders, and either
 * replaces the target whole or leaves the old file as it was. Failures to read or store a file
 * arrive as an Error whose message names the path in the application's words, while the system's
 * or decoder's text stays in detail(); a suffix without an encoder lets cv::Exception through.
 */
#include "watermark_codec/image_files.h"
#include "watermark_codec/image_limits.h"

#include "../watermark_engine/crafted_images.h"
#include "support/temp_app_dir.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/read_only_folder.h"
#include "support/small_file_system.h"
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>

namespace tessivo::watermark_codec {
namespace {

// The channels depend on x, y and x + y, so swapped axes or channels show up in a comparison. At 8
// x 6 the largest values are 140, 150 and 84, so nothing wraps in uchar.
cv::Mat small_image(int width = 8, int height = 6)
{
    cv::Mat img(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 20), uchar(y * 30), uchar((x + y) * 7));
    return img;
}

QByteArray encode(const cv::Mat& img, const std::string& ext)
{
    std::vector<uchar> buf;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(cv::imencode(ext, img, buf));
    // QByteArray copies from the pointer, so the result outlives `buf`.
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

// A file that cannot be opened gives the same empty array as an empty file. The callers compare
// with content that is not empty, so they fail in both cases.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expects the call to throw an Error of the given kind whose message is the
// prefix followed by the path and the suffix.
template <typename F>
void expect_error(F&& call, ErrorKind kind, const QString& prefix, const QString& path,
                  const QString& suffix = QString())
{
    try {
        call();
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), kind);
        EXPECT_EQ(QString::fromStdString(e.what()), prefix + QDir::toNativeSeparators(path) + suffix);
    }
}

const QString UNDECODABLE = QString::fromUtf8("无法解码图片 ");
const QString UNDECODABLE_REASON = QString::fromUtf8("：图片格式不受支持或已损坏");

// A complete uncompressed 24-bit BMP of width x height, every pixel black.
QByteArray bmp_file(int width, int height)
{
    // Rows of a BMP are padded to a multiple of 4 bytes: width 5 needs 15, so (15 + 3) / 4 * 4 =
    // 16, and with height 3 the file has 54 + 48 = 102 bytes. qint64 keeps the products from
    // overflowing int at large sizes.
    const qint64 row = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 pixels = row * height;
    // The zeros are the black pixels and also the header fields not set below, among them the
    // compression, where 0 means none.
    QByteArray bytes(54 + pixels, '\0');
    // Writes `size` bytes with the lowest first, as BMP wants: 1100000 is 0x10C8E0 and becomes E0
    // C8 10 00.
    const auto put = [&bytes](int at, qint64 value, int size) {
        for (int k = 0; k < size; ++k)
            bytes[at + k] = char((value >> (8 * k)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, bytes.size(), 4);
    put(10, 54, 4);  // where the pixels start
    put(14, 40, 4);  // BITMAPINFOHEADER
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);   // planes
    put(28, 24, 2);  // bits per pixel
    put(34, pixels, 4);
    return bytes;
}

// Size and type are compared first because cv::norm throws on arrays that differ in them. A
// largest difference of 0 means that the pixels are exactly equal.
bool same_pixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class ImageFiles : public ::testing::Test {
protected:
    test::TempAppDir dir;
};

TEST_F(ImageFiles, ReadsColourImagesAsThreeChannels)
{
    const cv::Mat img = small_image();
    const QString png = dir.write_file("a.png", encode(img, ".png"));
    const cv::Mat read = imread_bgr(png);
    EXPECT_TRUE(same_pixels(read, img));
    EXPECT_TRUE(same_pixels(load_bgr_image(png), img));

    cv::Mat grey(5, 7, CV_8UC1, cv::Scalar(90));
    const cv::Mat from_grey = imread_bgr(dir.write_file("g.png", encode(grey, ".png")));
    EXPECT_EQ(from_grey.type(), CV_8UC3);
    EXPECT_EQ(from_grey.at<cv::Vec3b>(2, 3), cv::Vec3b(90, 90, 90));

    cv::Mat rgba(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 100));
    const cv::Mat from_rgba = imread_bgr(dir.write_file("t.png", encode(rgba, ".png")));
    EXPECT_EQ(from_rgba.type(), CV_8UC3);

    // 16-bit values keep their high byte: 65535 gives 255 and 25600 gives 100.
    cv::Mat deep(4, 4, CV_16UC3, cv::Scalar(65535, 0, 256 * 100));
    const cv::Mat from_deep = imread_bgr(dir.write_file("d.png", encode(deep, ".png")));
    EXPECT_EQ(from_deep.type(), CV_8UC3);
    EXPECT_EQ(from_deep.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 100));

    // The value is 19912. Its low byte, 200, is dropped and 77 stays; rounding to the nearest
    // multiple of 256 would give 78.
    cv::Mat deep_grey(4, 4, CV_16UC1, cv::Scalar(256 * 77 + 200));
    const cv::Mat from_deep_grey = imread_bgr(dir.write_file("dg.png", encode(deep_grey, ".png")));
    EXPECT_EQ(from_deep_grey.type(), CV_8UC3);
    EXPECT_EQ(from_deep_grey.at<cv::Vec3b>(3, 3), cv::Vec3b(77, 77, 77));
}

TEST_F(ImageFiles, ReadingFailuresNameThePath)
{
    const QString empty = dir.write_file("empty.png", QByteArray());
    const QString text = dir.write_file("note.jpg", QByteArray("not an image at all"));
    const QString missing = dir.file("missing.png");
    // A folder named like an image must be reported as a file that was not found, not as an
    // unreadable one.
    const QString folder = dir.file("folder.png");
    QDir().mkpath(folder);
    // Headers that parse but declare no pixels: no image, not a size of 0.
    QString no_pixels[2];
    for (int k = 0; k < 2; ++k) {
        const std::string header = watermark_engine::testing::png_header(k == 0 ? 0 : 12, k == 0 ? 9 : 0);
        // Makes sure that the header parser accepts these headers, so that the refusals below come
        // from the zero side and not from a malformed header.
        ASSERT_TRUE(watermark_engine::read_header_dimensions(reinterpret_cast<const unsigned char*>(header.data()),
                                                             header.size()));
        no_pixels[k] = dir.write_file(QStringLiteral("no_pixels_%1.png").arg(k),
                                      QByteArray(header.data(), qsizetype(header.size())));
    }

    struct Case {
        QString path;
        QString prefix;
        QString suffix = {};
    };
    const Case cases[] = {
        {empty, QString::fromUtf8("图片文件为空或无法读取: ")},
        {text, UNDECODABLE, UNDECODABLE_REASON},
        {no_pixels[0], UNDECODABLE, UNDECODABLE_REASON},
        {no_pixels[1], UNDECODABLE, UNDECODABLE_REASON},
        {missing, QString::fromUtf8("找不到图片文件: ")},
        {folder, QString::fromUtf8("找不到图片文件: ")},
    };
    for (const Case& c : cases) {
        expect_error([&] { imread_bgr(c.path); }, ErrorKind::NotFound, c.prefix, c.path, c.suffix);
        expect_error([&] { load_bgr_image(c.path); }, ErrorKind::NotFound, c.prefix, c.path, c.suffix);
        expect_error([&] { read_image_dimensions(c.path); }, ErrorKind::NotFound, c.prefix, c.path, c.suffix);
    }
}

// A header the decoder does not take although the size is within our limits
// (a BMP a million pixels wide): the same message as any undecodable file,
// one line in our words; the decoder's own text is only the detail.
TEST_F(ImageFiles, ImageTheDecoderRefusesIsNamedInOurWords)
{
    // 1100000 x 2 is 2200000 pixels, far under the 200000000 allowed, but wider than the 1048576
    // that OpenCV takes by default. The size is read first to show that the header is fine and
    // that the refusal is the decoder's.
    const QString path = dir.write_file("strip.bmp", bmp_file(1100000, 2));
    EXPECT_EQ(read_image_dimensions(path), (ImageSize{1100000, 2}));
    try {
        imread_bgr(path);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(QString::fromStdString(e.what()), UNDECODABLE + QDir::toNativeSeparators(path) + UNDECODABLE_REASON);
        EXPECT_FALSE(e.detail().empty());
    }
    // A small BMP of the same make decodes.
    EXPECT_EQ(imread_bgr(dir.write_file("small.bmp", bmp_file(5, 3))).size(), cv::Size(5, 3));
}

TEST_F(ImageFiles, MessagesShowTheNormalisedPath)
{
    const QString base = dir.path();
    // The path is passed with a doubled slash and a "./", and the message must show neither, so a
    // text built from the path as given would not match.
    expect_error([&] { imread_bgr(base + "//sub/./x.png"); }, ErrorKind::NotFound,
                 QString::fromUtf8("找不到图片文件: "), base + "/sub/x.png");
    EXPECT_EQ(detail::display_path("a/b/"), "a/b");
    EXPECT_EQ(detail::display_path("./a"), "a");
    EXPECT_EQ(detail::display_path(""), ".");
}

TEST_F(ImageFiles, UnreadableFileGivesAnIoError)
{
    const QString path = dir.write_file("locked.png", encode(small_image(), ".png"));
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Tries the open itself instead of asking for the user id: a process that can still read the
    // file has nothing to test here.
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with permission to read any file";
    try {
        imread_bgr(path);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8("无法读取图片文件 ") + path +
                                                        QString::fromUtf8("：没有读取权限"));
    }
}

// Images past the limits are refused from their header or size, before
// anything is decoded or read whole; the message names the file.
TEST_F(ImageFiles, OversizedImagesAreRefusedBeforeDecoding)
{
    using watermark_engine::testing::png_header;
    // The header declares 30000 x 30000 = 900000000 pixels, against a limit of 200000000.
    const std::string bomb = png_header(30000, 30000);
    const QString bomb_path = dir.write_file("bomb.png", QByteArray(bomb.data(), qsizetype(bomb.size())));
    // Three bytes that start a JPEG, then stretched by resize to 3221225472 bytes (3 GiB), against
    // a limit of 268435456 (256 MiB). The added range takes no disk space where the file system
    // supports holes.
    const QString sparse = dir.write_file("huge.jpg", QByteArray("\xFF\xD8\xFF"));
    ASSERT_TRUE(QFile::resize(sparse, qint64(3) << 30));
    const QString named_bomb =
        dir.write_file(QString::fromUtf8("图片/炸弹.png"), QByteArray(bomb.data(), qsizetype(bomb.size())));
    const struct {
        QString path;
        QString detail;
    } cases[] = {
        {bomb_path, QString::fromUtf8(" (30000 x 30000 像素, 上限 200000000 像素)")},
        {named_bomb, QString::fromUtf8(" (30000 x 30000 像素, 上限 200000000 像素)")},
        {sparse, QString::fromUtf8(" (3221225472 字节, 上限 268435456 字节)")},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8("图片过大: ") + QDir::toNativeSeparators(c.path) + c.detail;
        for (const auto& call : std::initializer_list<std::function<void()>>{
                 [&] { imread_bgr(c.path); }, [&] { read_image_dimensions(c.path); },
                 [&] { check_image_file_limits(c.path); }}) {
            try {
                call();
                ADD_FAILURE() << "no error for " << c.path.toStdString();
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Value);
                EXPECT_EQ(QString::fromStdString(e.what()), text);
            }
        }
    }
    EXPECT_NO_THROW(check_image_file_limits(dir.write_file("fine.png", encode(small_image(), ".png"))));
    // A missing file passes the limit check; reporting it is left to the functions that read.
    EXPECT_NO_THROW(check_image_file_limits(dir.file("missing.png")));
}

// The size comes from the header: a file declaring a large image with no
// pixel data has a size although it cannot be decoded.
TEST_F(ImageFiles, DimensionsAreReadFromTheHeaderOnly)
{
    using watermark_engine::testing::png_header;
    // 150000000 pixels are under the limit of 200000000, so the limit check passes and the error
    // further down comes from decoding.
    const std::string header = png_header(15000, 10000);
    const QString path = dir.write_file("declared.png", QByteArray(header.data(), qsizetype(header.size())));
    EXPECT_EQ(read_image_dimensions(path), (ImageSize{15000, 10000}));
    expect_error([&] { imread_bgr(path); }, ErrorKind::NotFound, UNDECODABLE, path, UNDECODABLE_REASON);
}

TEST_F(ImageFiles, NonAsciiPathsReadAndWrite)
{
    const QString src = dir.write_file(QString::fromUtf8("图片/原图 一.png"), encode(small_image(), ".png"));
    const cv::Mat img = imread_bgr(src);
    const QString copy = QFileInfo(src).absolutePath() + QString::fromUtf8("/副本.png");
    imwrite_bgr(copy, img);
    EXPECT_TRUE(same_pixels(imread_bgr(copy), img));
    EXPECT_EQ(read_image_dimensions(copy), (ImageSize{8, 6}));
}

struct WriteCase {
    const char* name;
    const char* magic;  // leading bytes of the expected format
};

TEST_F(ImageFiles, SuffixChoosesTheFormat)
{
    // Case does not matter, and a name without a suffix, ".hidden" included, becomes PNG.
    // "out/new" does not exist yet, so the write has to create it.
    const WriteCase cases[] = {
        {"out/new/a.JPEG", "\xFF\xD8\xFF"}, {"b.jpg", "\xFF\xD8\xFF"}, {"c.Jpeg", "\xFF\xD8\xFF"},
        {"d.png", "\x89PNG"},              {"e", "\x89PNG"},           {".hidden", "\x89PNG"},
        {"f.BMP", "BM"},                   {"g.webp", "RIFF"},         {"h.tif", "II*"},
    };
    for (const WriteCase& c : cases) {
        const QString path = dir.file(c.name);
        imwrite_bgr(path, small_image());
        EXPECT_TRUE(file_bytes(path).startsWith(QByteArray(c.magic))) << c.name;
        // Reading goes by content, as "e" has no suffix. Only the size is compared, because JPEG
        // does not keep pixels exactly.
        EXPECT_EQ(imread_bgr(path).size(), cv::Size(8, 6)) << c.name;
    }
    EXPECT_TRUE(QFileInfo(dir.file("out/new")).isDir());
}

TEST_F(ImageFiles, EncoderExtensionTable)
{
    // "a." keeps "." as its suffix, unlike path_suffix, which gives none for a trailing dot.
    // OpenCV has no encoder for ".", so such a write fails, as FailedWritesLeaveTheOldFile
    // expects.
    const std::pair<const char*, const char*> table[] = {
        {"a.jpg", ".jpg"},  {"a.JPEG", ".jpg"}, {"a.png", ".png"}, {"a.BMP", ".bmp"},
        {"a.webp", ".webp"}, {"a.TIF", ".tif"}, {"a", ".png"},     {".png", ".png"},
        {"dir.x/a", ".png"}, {"a.b.Jpg", ".jpg"}, {"a.", "."},      {"..png", ".png"},
    };
    for (const auto& [name, ext] : table)
        EXPECT_EQ(detail::encoder_extension(name), ext) << name;
}

TEST_F(ImageFiles, FloatArraysAreRoundedAndLimited)
{
    cv::Mat f(2, 3, CV_32FC3);
    // Values are rounded to the nearest integer and held within 0 to 255: -5 gives 0, 0.6 gives 1,
    // 254.6 and 300 give 255, 127.49 gives 127. Cutting off the fractions would give 0 for 0.6 and
    // 254 for 254.6.
    f.at<cv::Vec3f>(0, 0) = {-5.f, 0.4f, 0.6f};
    f.at<cv::Vec3f>(0, 1) = {254.6f, 300.f, 127.49f};
    f.at<cv::Vec3f>(0, 2) = {1.f, 2.f, 3.f};
    f.row(1).setTo(cv::Scalar(10, 20, 30));
    const QString path = dir.file("f.png");
    imwrite_bgr(path, f);
    const cv::Mat back = imread_bgr(path);
    EXPECT_EQ(back.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 1));
    EXPECT_EQ(back.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 127));
    EXPECT_EQ(back.at<cv::Vec3b>(1, 2), cv::Vec3b(10, 20, 30));
}

TEST_F(ImageFiles, WritingReplacesAnExistingFileWholeAndLeavesNoTemporaries)
{
    const QString path = dir.file("w/x.png");
    imwrite_bgr(path, small_image(8, 6));
    imwrite_bgr(path, small_image(4, 3));
    EXPECT_EQ(read_image_dimensions(path), (ImageSize{4, 3}));
    // QDir::Hidden is needed to see temporary files whose names start with a dot.
    EXPECT_EQ(QDir(dir.file("w")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.png"});
}

TEST_F(ImageFiles, FailedWritesLeaveTheOldFile)
{
    // OpenCV raises its own error for a suffix it has no encoder for; a name
    // ending in a dot has the suffix ".".
    for (const char* name : {"keep.xyz", "keep."}) {
        const QString path = dir.write_file(name, "old contents");
        EXPECT_THROW(imwrite_bgr(path, small_image()), cv::Exception) << name;
        EXPECT_EQ(file_bytes(path), QByteArray("old contents")) << name;
    }

    // An array the PNG encoder refuses (no channels): the encoder fails.
    const QString png = dir.write_file("keep.png", "old png");
    EXPECT_ANY_THROW(imwrite_bgr(png, cv::Mat()));
    EXPECT_EQ(file_bytes(png), QByteArray("old png"));
    // These are keep.xyz, keep. and keep.png; a fourth entry would be a temporary left by a failed
    // write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(ImageFiles, FullDiskFailsTheWriteAndKeepsTheOldFile)
{
    tessivo::test::SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skip_message();
    const QString path = fs.file("keep.png");
    {
        // The block closes the file, which flushes its content, before fill() takes the remaining
        // space; the old content must be complete by then.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old png");
    }
    fs.fill();
    EXPECT_THROW(imwrite_bgr(path, small_image()), IoError);
    EXPECT_EQ(file_bytes(path), QByteArray("old png"));
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "keep.png"}));
}

TEST_F(ImageFiles, TargetThatIsAFolderGivesAnIoError)
{
    const QString folder = dir.file("taken.png");
    QDir().mkpath(folder);
    try {
        imwrite_bgr(folder, small_image());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(QString::fromUtf8("无法写入 ") + folder + QString::fromUtf8("：")))
            << e.what();
        EXPECT_FALSE(e.detail().empty());
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The reason is ours, the system's text only the detail: root writes into
// any folder, but not onto a read-only file system.
TEST_F(ImageFiles, ReadOnlyFolderGivesTheFileAndTheReason)
{
    tessivo::test::ReadOnlyFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << folder.skip_message();
    const QString path = folder.file("a_encrypted.png");
    // Writing in one call, and encoding first and then writing the bytes, must fail with the same
    // kind, message and detail.
    for (const auto& write : std::initializer_list<std::function<void()>>{
             [&] { imwrite_bgr(path, small_image()); },
             [&] { write_encoded_image(path, encode_bgr(path, small_image())); }}) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Io);
            EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8("无法写入 ") + path + QString::fromUtf8("：只读文件系统"));
            EXPECT_EQ(e.detail(), "Read-only file system");
        }
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ImageFiles, ParentThatIsAFileGivesAnIoError)
{
    // "plain" is a file, so the folder "plain/sub" cannot be made. The error comes from that step
    // and names the folder, not the image.
    dir.write_file("plain", "x");
    try {
        imwrite_bgr(dir.file("plain/sub/a.png"), small_image());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8("无法创建文件夹 ") + dir.file("plain/sub") +
                                                        QString::fromUtf8("：路径中有一项是文件而不是文件夹"));
        EXPECT_FALSE(e.detail().empty());
    }
}

TEST(ResizeToDimensions, SizesAndIdentity)
{
    const cv::Mat img(600, 800, CV_8UC3, cv::Scalar(10, 20, 30));
    // A side of zero or below means no resizing, even if the other side is valid. The result then
    // shares its pixels with the input, as the equal data pointers show, so writing into one
    // changes the other.
    for (auto [w, h] : {std::pair{0, 600}, std::pair{800, -1}, std::pair{-3, -3}}) {
        const cv::Mat same = resize_bgr_to_dimensions(img, w, h);
        EXPECT_EQ(same.data, img.data);
    }
    EXPECT_EQ(resize_bgr_to_dimensions(img, 800, 600).data, img.data);
    const cv::Mat half = resize_bgr_to_dimensions(img, 400, 300);
    EXPECT_NE(half.data, img.data);
    EXPECT_EQ(half.size(), cv::Size(400, 300));
    EXPECT_EQ(half.at<cv::Vec3b>(10, 10), cv::Vec3b(10, 20, 30));
}

TEST(ResizeToDimensions, UsesLinearInterpolation)
{
    cv::Mat img(1, 2, CV_8UC3);
    img.at<cv::Vec3b>(0, 0) = {0, 0, 0};
    img.at<cv::Vec3b>(0, 1) = {200, 200, 200};
    cv::Mat expected;
    // Linear interpolation gives 0, 50, 150, 200 across the four pixels, nearest gives 0, 0, 200,
    // 200.
    cv::resize(img, expected, cv::Size(4, 1), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(same_pixels(resize_bgr_to_dimensions(img, 4, 1), expected));
    cv::Mat nearest;
    cv::resize(img, nearest, cv::Size(4, 1), 0, 0, cv::INTER_NEAREST);
    // Shows that the two methods differ on this input; if they did not, the check above would say
    // nothing about which one is used.
    EXPECT_FALSE(same_pixels(expected, nearest));
}

}  // namespace
}  // namespace tessivo::watermark_codec
