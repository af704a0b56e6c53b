#include "gui/workers/extract_worker.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

#include "utils/errors.h"
#include "utils/fingerprint.h"
#include "utils/text_helpers.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui {

namespace {

// Thrown between steps when a stop was requested.
struct ExtractionStopped {};

}  // namespace

WatermarkExtractWorker::WatermarkExtractWorker(const QString& file_path, QObject* parent)
    : QThread(parent), file_path_(QDir::fromNativeSeparators(file_path))
{
}

void WatermarkExtractWorker::run()
{
    try {
        const QString text = extract();
        emit result_signal(text, true);
    } catch (const ExtractionStopped&) {
        emit log_signal(QStringLiteral("[系统] 用户取消，任务已中断"));
        emit result_signal(QString(), false);
    } catch (const std::exception& error) {
        emit log_signal(QStringLiteral("[错误] 提取失败: ") + QString::fromUtf8(error.what()));
        emit result_signal(QString(), false);
    } catch (...) {
        emit log_signal(QStringLiteral("[错误] 提取失败: 未知错误"));
        emit result_signal(QString(), false);
    }
    emit finished_signal();
}

QString WatermarkExtractWorker::extract()
{
    const auto stop_point = [this] {
        if (isInterruptionRequested())
            throw ExtractionStopped{};
    };
    const QFileInfo info(file_path_);
    if (file_path_.isEmpty() || !info.isFile())
        throw NotFoundError(
            ("找不到图片文件: " + QDir::toNativeSeparators(file_path_)).toStdString());
    stop_point();
    const QString file_hash = utils::sha256_file(file_path_);
    stop_point();
    emit log_signal(QStringLiteral("[溯源] 开始隐藏水印提取: ") + info.fileName());
    emit log_signal(QStringLiteral("[溯源] 短载荷协议 %1 bits · 支持分辨率校准（截屏/压缩）")
                        .arg(watermark_codec::WM_PAYLOAD_BITS));
    stop_point();
    const QString text =
        watermark_codec::extract_watermark_from_image(file_path_, std::nullopt, file_hash);
    emit log_signal(QStringLiteral("[溯源] 解码结果: ") + utils::repr_text(text));
    return text;
}

}  // namespace tessivo::gui
