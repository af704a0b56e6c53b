#pragma once
// The image size and payload recorded for one watermarked file: an immutable
// value.
#include <QMetaType>
#include <QString>

namespace tessivo::evidence {

class WatermarkMeta {
public:
    WatermarkMeta() = default;
    WatermarkMeta(QString file_hash, int image_width, int image_height, QString wm_payload);

    const QString& file_hash() const { return file_hash_; }
    int image_width() const { return image_width_; }
    int image_height() const { return image_height_; }
    const QString& wm_payload() const { return wm_payload_; }

    bool operator==(const WatermarkMeta&) const = default;

private:
    QString file_hash_;
    int image_width_ = 0;
    int image_height_ = 0;
    QString wm_payload_;
};

}  // namespace tessivo::evidence

Q_DECLARE_METATYPE(tessivo::evidence::WatermarkMeta)
