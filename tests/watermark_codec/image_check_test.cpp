// Whether a file is a usable image before it is handed on: a whole image
// passes with its size; a file that is no image, is cut short, is empty or
// declares too many pixels is refused with the reason in our words.
#include "watermark_codec/image_check.h"

#include "../watermark_engine/crafted_images.h"
#include "support/temp_app_dir.h"
#include "utils/errors.h"

#include <QDir>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessivo::watermark_codec {
namespace {

QByteArray encoded(const std::string& ext, int width, int height)
{
    cv::Mat img(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 5), uchar(y * 3), uchar((x ^ y) * 7));
    std::vector<uchar> buf;
    EXPECT_TRUE(cv::imencode(ext, img, buf));
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

QByteArray bytes_of(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

TEST(ImageCheck, WholeImagesPassWithTheirSize)
{
    tessivo::test::TempAppDir dir;
    for (const char* ext : {".png", ".jpg", ".bmp", ".webp"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.write_file(QStringLiteral("商品") + QString::fromLatin1(ext), encoded(ext, 64, 48));
        EXPECT_EQ(check_image_decodes(path), (ImageSize{64, 48}));
    }
}

// Images too small to be decoded at an eighth of their size.
TEST(ImageCheck, TinyAndThinImagesPass)
{
    tessivo::test::TempAppDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{65535, 1}, std::pair{1, 9000}, std::pair{3, 2}, std::pair{7, 5}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        for (const char* ext : {".png", ".jpg"}) {
            if (std::string(ext) == ".jpg" && w > 65500)
                continue;  // beyond what JPEG can hold
            const QString path = dir.write_file(QStringLiteral("thin") + QString::fromLatin1(ext), encoded(ext, w, h));
            EXPECT_EQ(check_image_decodes(path), (ImageSize{w, h})) << ext;
        }
    }
}

TEST(ImageCheck, UnusableFilesAreRefusedWithTheirReason)
{
    tessivo::test::TempAppDir dir;
    const QByteArray png = encoded(".png", 200, 150);
    const QByteArray bmp = encoded(".bmp", 200, 150);
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // none: no file at all
        ErrorKind kind;
        QString prefix;  // of the message, before the path
        QString suffix;  // of the message, after the path ("" for any)
    } cases[] = {
        {"notes.txt", QByteArray("just some text\n"), ErrorKind::NotFound, QStringLiteral("无法解码图片 "),
         QStringLiteral("：图片格式不受支持或已损坏")},
        {"cut.png", png.left(png.size() / 2), ErrorKind::NotFound, QStringLiteral("无法解码图片 "),
         QStringLiteral("：图片格式不受支持或已损坏")},
        {"cut.bmp", bmp.left(bmp.size() / 2), ErrorKind::NotFound, QStringLiteral("无法解码图片 "),
         QStringLiteral("：图片格式不受支持或已损坏")},
        {"no-pixels.png", bytes_of(watermark_engine::testing::png_header(12, 9)), ErrorKind::NotFound,
         QStringLiteral("无法解码图片 "), QStringLiteral("：图片格式不受支持或已损坏")},
        {"empty.png", QByteArray(), ErrorKind::NotFound, QStringLiteral("图片文件为空或无法读取: "), QString()},
        {"missing.png", std::nullopt, ErrorKind::NotFound, QStringLiteral("找不到图片文件: "), QString()},
        {"bomb.png", bytes_of(watermark_engine::testing::png_header(30000, 30000)), ErrorKind::Value,
         QStringLiteral("图片过大: "), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString path = c.content ? dir.write_file(name, *c.content) : dir.file(name);
        try {
            check_image_decodes(path);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(c.prefix + QDir::toNativeSeparators(path))) << e.what();
            EXPECT_TRUE(message.endsWith(c.suffix)) << e.what();
        }
    }
}

}  // namespace
}  // namespace tessivo::watermark_codec
