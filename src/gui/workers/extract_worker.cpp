/*
 * Reads a hidden signature back on its own thread and turns each way the attempt can end into
 * signals. run() calls extract(), which checks the file, hashes it and hands path and hash to the
 * codec, logging as it goes. The outcome comes back as a return value, a failure or a stop as an
 * exception, so run() alone decides what result_signal carries.
 */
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

// Noise read from unmarked pixels is never quoted as if it were text.
QString readback_log_text(const watermark_codec::SignatureReadback& readback)
{
    using Outcome = watermark_codec::SignatureReadback::Outcome;
    switch (readback.outcome) {
    case Outcome::Found:
        return utils::repr_text(readback.signature);
    case Outcome::Uncertain:
        return QStringLiteral("疑似签名 ") + utils::repr_text(readback.signature) +
               QStringLiteral("（读取可信度低，可能有误读）");
    case Outcome::None:
        break;
    }
    return QStringLiteral("（未提取到有效签名）");
}

}  // namespace

// Kept with forward slashes; the error message in extract() converts the path back to the
// platform's form.
WatermarkExtractWorker::WatermarkExtractWorker(const QString& file_path, QObject* parent)
    : QThread(parent), file_path_(QDir::fromNativeSeparators(file_path))
{
}

void WatermarkExtractWorker::run()
{
    // ExtractionStopped has no base class, so without its own handler it would be logged as an
    // unknown error by the last one.
    try {
        const watermark_codec::SignatureReadback readback = extract();
        // Success here means that the read-back ran to its end: an outcome of None is sent with
        // true as well.
        emit result_signal(readback.signature, true,
                           readback.outcome == watermark_codec::SignatureReadback::Outcome::Uncertain);
    } catch (const ExtractionStopped&) {
        emit log_signal(QStringLiteral("[系统] 用户取消，任务已中断"));
        emit result_signal(QString(), false, false);
    } catch (const std::exception& error) {
        emit log_signal(QStringLiteral("[错误] 提取失败: ") + QString::fromUtf8(error.what()));
        emit result_signal(QString(), false, false);
    } catch (...) {
        emit log_signal(QStringLiteral("[错误] 提取失败: 未知错误"));
        emit result_signal(QString(), false, false);
    }
    emit finished_signal();
}

watermark_codec::SignatureReadback WatermarkExtractWorker::extract()
{
    // A stop request only sets a flag, so it has to be polled. One that arrives during
    // read_back_signature is not noticed, and the result is still reported.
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
    const watermark_codec::SignatureReadback readback =
        watermark_codec::read_back_signature(file_path_, std::nullopt, file_hash);
    emit log_signal(QStringLiteral("[溯源] 解码结果: ") + readback_log_text(readback));
    return readback;
}

}  // namespace tessivo::gui
