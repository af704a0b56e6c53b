#include "gui/widgets/trace_thumbnail_panel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include "gui/widgets/widget_constants.h"
#include "utils/text_helpers.h"
#include "watermark_codec/image_limits.h"

namespace tessivo::gui {

namespace {

const QString PLACEHOLDER_TEXT = QStringLiteral("点击或拖拽上传图片");
const QString UNREADABLE_TEXT = QStringLiteral("无法预览该图片");

// The most bytes a pixel takes in any format Qt decodes into (four 32-bit
// floating-point channels).
constexpr qint64 MAX_BYTES_PER_PIXEL = 16;

}  // namespace

void allow_image_decodes_within_pixel_limit()
{
    const qint64 bytes = qint64(watermark_codec::MAX_IMAGE_PIXELS) * MAX_BYTES_PER_PIXEL;
    QImageReader::setAllocationLimit(int(bytes / (1024 * 1024) + 1));
}

QuarvoThumbPanel::QuarvoThumbPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("quarvoThumbPanel"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(PANEL_SIZE, PANEL_SIZE);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("quarvoThumb"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setText(PLACEHOLDER_TEXT);
    preview_->setGeometry(0, 0, PANEL_SIZE, PANEL_SIZE);
}

void QuarvoThumbPanel::set_interaction_enabled(bool enabled)
{
    interaction_enabled_ = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAcceptDrops(enabled);
}

bool QuarvoThumbPanel::is_image_path(const QString& path)
{
    return IMAGE_SUFFIXES.contains(utils::path_suffix(path).toLower());
}

void QuarvoThumbPanel::set_image_path(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        preview_->setPixmap(QPixmap());
        preview_->setText(PLACEHOLDER_TEXT);
        return;
    }
    // The image is decoded at about the preview's size, upright as its
    // EXIF orientation says, where its format can decode at a smaller size.
    // Others (PNG among them) decode in full and are scaled afterwards
    // (allow_image_decodes_within_pixel_limit). Images the engine would
    // refuse are not decoded at all.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    QImage image;
    if (!declared.isValid() || qint64(declared.width()) * qint64(declared.height()) <=
                                   qint64(watermark_codec::MAX_IMAGE_PIXELS)) {
        if (declared.width() > PREVIEW_SIZE || declared.height() > PREVIEW_SIZE)
            reader.setScaledSize(declared.scaled(PREVIEW_SIZE, PREVIEW_SIZE, Qt::KeepAspectRatio));
        image = reader.read();
    }
    if (image.isNull()) {
        preview_->setPixmap(QPixmap());
        preview_->setText(UNREADABLE_TEXT);
        return;
    }
    const QImage scaled = image.scaled(PREVIEW_SIZE, PREVIEW_SIZE, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    preview_->setText(QString());
    preview_->setPixmap(QPixmap::fromImage(scaled));
}

void QuarvoThumbPanel::mousePressEvent(QMouseEvent* event)
{
    if (!interaction_enabled_)
        return;
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

void QuarvoThumbPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!interaction_enabled_)
        return;
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void QuarvoThumbPanel::dropEvent(QDropEvent* event)
{
    if (!interaction_enabled_ || !event->mimeData())
        return;
    // The first local file with an image suffix, else the first local file
    // at all: the page checks its content and says why it refuses one.
    QString chosen;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (is_image_path(path)) {
            chosen = path;
            break;
        }
        if (chosen.isEmpty())
            chosen = path;
    }
    if (chosen.isEmpty())
        return;
    event->acceptProposedAction();
    emit file_selected(chosen);
}

}  // namespace tessivo::gui
