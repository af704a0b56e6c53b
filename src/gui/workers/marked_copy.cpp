#include "gui/workers/marked_copy.h"

#include <QImageReader>
#include <QSaveFile>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <vector>

#include "utils/errors.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_settings.h"
#include "watermark_engine/watermark.h"

namespace tessivo::gui::detail {

std::optional<qint64> render_memory_estimate(const QString& src)
{
    QImageReader reader(src);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return qint64(size.width()) * size.height() * RENDER_BYTES_PER_PIXEL;
}

MarkedCopy render_marked_copy(const QString& src, const QString& wm_text, const QString& output_name,
                              const std::string& engine_mode)
{
    MarkedCopy copy;
    try {
        copy.payload = watermark_codec::normalize_wm_payload(wm_text);
        const std::vector<int> bits = watermark_codec::text_to_fixed_bit_array(copy.payload);
        cv::Mat img = watermark_codec::imread_bgr(src);
        copy.width = img.cols;
        copy.height = img.rows;

        auto bwm = watermark_codec::create_watermark(watermark_codec::load_watermark_seeds(), engine_mode);
        watermark_codec::apply_robust_embed_strength(*bwm);
        bwm->read_img(img);
        bwm->read_wm(bits, "bit");
        cv::Mat marked = bwm->embed();
        bwm.reset();
        img.release();

        // Rounded to the nearest value and limited to 0..255, as every marked file is written.
        cv::Mat eight_bit;
        if (marked.depth() == CV_8U)
            eight_bit = marked;
        else
            marked.convertTo(eight_bit, CV_8U);
        marked.release();

        std::vector<uchar> encoded;
        const std::string ext = watermark_codec::detail::encoder_extension(output_name).toStdString();
        if (!cv::imencode(ext, eight_bit, encoded)) {
            copy.encode_refused = true;
            return copy;
        }
        copy.encoded = QByteArray(reinterpret_cast<const char*>(encoded.data()),
                                  static_cast<qsizetype>(encoded.size()));
    } catch (...) {
        copy.error = std::current_exception();
    }
    return copy;
}

void write_marked_copy(const QString& dest, const MarkedCopy& copy)
{
    if (copy.encode_refused || copy.encoded.isEmpty())
        throw IoError(("无法编码并保存图片: " + watermark_codec::detail::display_path(dest)).toStdString());
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        throw IoError(out.errorString().toStdString());
    if (out.write(copy.encoded) != copy.encoded.size())
        throw IoError(out.errorString().toStdString());
    if (!out.commit())
        throw IoError(out.errorString().toStdString());
}

}  // namespace tessivo::gui::detail
