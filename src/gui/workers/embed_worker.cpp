/*
 * Marks a batch of images on a background thread and, on request, anchors each copy's fingerprint
 * on a blockchain. run() prepares the output folder and the seeds, then gives rendering, staging
 * and fingerprinting to a MarkedCopyPipeline that works ahead, while process_file() takes the
 * results in list order. For each one it writes the records, gives the staged copy its final name
 * and lets anchor_copy() upload and record it. A failing source is reported and the batch goes on;
 * a failure of the run's own setup ends it. However run() ends, finished_signal is its last
 * signal.
 */
#include "gui/workers/embed_worker.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "evidence/blockchain_api.h"
#include "evidence/database_error.h"
#include "gui/workers/marked_copy.h"
#include "gui/workers/marked_copy_pipeline.h"
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_queries.h"
#include "utils/errors.h"
#include "utils/file_error_reason.h"
#include "utils/fingerprint.h"
#include "utils/text_helpers.h"
#include "watermark_codec/payload_codec.h"

namespace tessivo::gui {

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

// A failure's text for the log; the evidence store's failures in the
// user's words (SQLite's own text goes to the console).
QString error_text(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const evidence::DatabaseError*>(&error))
        return evidence::database_error_reason(*database);
    return QString::fromUtf8(error.what());
}

// What the log shows of a failure: our own errors are worded for the user
// (the file and a reason) and their technical detail goes to the console;
// anything else, a library's or the system's text, goes to the console
// whole, and the log says what it means.
QString failure_text(const QString& what_failed, const std::exception& error)
{
    const std::string detail = technical_detail(error);
    // Tested ahead of Error, so that a store failure has its raw what() on the console while the
    // log gets the reworded reason.
    if (dynamic_cast<const evidence::DatabaseError*>(&error)) {
        qWarning().noquote() << what_failed << "failed:" << error.what();
        return error_text(error);
    }
    // The console line is written only when there is a detail; without one, the returned text
    // already says everything.
    if (dynamic_cast<const Error*>(&error)) {
        if (!detail.empty())
            qWarning().noquote() << what_failed << "failed:" << error_text(error) << "|"
                                 << QString::fromStdString(detail);
        return error_text(error);
    }
    qWarning().noquote() << what_failed << "failed:" << error_text(error);
    // From here on the exception's own text stays out of the log; running out of memory is the one
    // case told apart.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("内存不足，无法处理这张图片");
    return QStringLiteral("处理图片时出错");
}

// The technical account of a failed anchoring goes to the console for
// support; the log panel shows the message alone.
void log_technical_detail(const QString& out_name, const std::exception& error)
{
    const std::string detail = technical_detail(error);
    if (!detail.empty())
        qWarning().noquote() << "blockchain evidence of" << out_name << "failed:" << error_text(error)
                             << "|" << QString::fromStdString(detail);
}

QString display_path(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString file_name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString anchored_ids(const evidence::BlockchainUploadResult& result)
{
    return QStringLiteral(" · evId ") + result.cert_id + QStringLiteral(" · Tx ") + result.tx_hash;
}

}  // namespace

namespace detail {

// Builds the name for one attempt without looking at the disk: "a.png" gives "a_encrypted.png" for
// counter 1 and "a_encrypted_2.png" for counter 2. Folder and suffix are the same for every
// counter.
QString numbered_output_path(const QString& output_dir, const QString& src, qint64 counter)
{
    const QString name = QFileInfo(src).fileName();
    const QString stem = utils::path_stem(name);
    const QString suffix = utils::path_suffix(name);
    const QString file_name = counter <= 1
        ? stem + QStringLiteral("_encrypted") + suffix
        : stem + QStringLiteral("_encrypted_") + QString::number(counter) + suffix;
    return QDir(output_dir).filePath(file_name);
}

}  // namespace detail

WatermarkEmbedWorker::WatermarkEmbedWorker(const QStringList& file_paths, const QString& wm_text,
                                           bool use_blockchain, const QString& output_dir,
                                           QObject* parent)
    : QThread(parent), wm_text_(wm_text), use_blockchain_(use_blockchain)
{
    // Paths are kept with forward slashes inside the worker; display_path() turns them back for
    // the log and the signals.
    for (const QString& path : file_paths)
        file_paths_.append(QDir::fromNativeSeparators(path));
    output_dir_ = QDir::fromNativeSeparators(output_dir);
}

// Returns the first free name, but reserves nothing: another program can take it before the copy
// is placed. process_file() therefore uses it as a forecast and adopts the name that
// place_marked_copy() returns.
QString WatermarkEmbedWorker::resolve_output_path(const QString& output_dir, const QString& src)
{
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = detail::numbered_output_path(output_dir, src, counter);
        if (!detail::path_entry_exists(candidate))
            return candidate;
    }
}

// Does nothing here; process_file() hands it to place_marked_copy() as the callback that receives
// a candidate path.
void WatermarkEmbedWorker::before_output_claimed(const QString&) {}

// Called from the pipeline's marking callback, where several sources can be in work at once, so it
// must not rely on worker state that changes during a run.
QString WatermarkEmbedWorker::fingerprint_copy(const QString& path) const
{
    return utils::sha256_file(path);
}

int WatermarkEmbedWorker::render_threads(int count)
{
    // No more threads than images: 8 processors and 3 images give 3, 20 images give 8. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    return std::clamp(QThread::idealThreadCount(), 1, std::max(1, count));
}

void WatermarkEmbedWorker::run()
{
    const int count = static_cast<int>(file_paths_.size());
    // An empty batch ends here with progress 0 and finished_signal; the later percentages divide
    // by count.
    if (count == 0) {
        emit error_signal(QStringLiteral("[警告] 没有可处理的图片"));
        emit progress_signal(0);
        emit finished_signal();
        return;
    }
    try {
        const QString folder = output_dir_.isEmpty() ? QStringLiteral(".") : output_dir_;
        // With an error_code the call reports a failure instead of throwing, so the message below
        // can name the folder and a reason. The UTF-16 path keeps non-ASCII folder names intact.
        std::error_code folder_error;
        std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), folder_error);
        // The second test catches a path that is there but is not a folder, which is then
        // explained with ENOTDIR.
        if (folder_error || !QFileInfo(folder).isDir())
            throw IoError((QStringLiteral("无法创建输出目录 ") + display_path(folder) + QStringLiteral("：") +
                           (folder_error ? utils::file_error_reason(folder_error, utils::FileAccess::Write)
                                         : utils::file_error_reason(ENOTDIR, utils::FileAccess::Write)))
                              .toStdString(),
                          folder_error.message());
        // Copies that a run which was killed had staged here, and nobody holds.
        detail::remove_abandoned_staged_copies(folder);
        emit log_signal(QStringLiteral("[注入] 输出目录: ") + display_path(output_dir_));
        // Only for the log line below: the marking gets the text as entered, and the payload it
        // really used comes back in MarkedCopy.
        const QString preview = watermark_codec::normalize_wm_payload(wm_text_);
        emit log_signal(QStringLiteral("[注入] 鲁棒短载荷协议：定长 %1 字符 / %2 bits")
                            .arg(watermark_codec::WM_PAYLOAD_CHAR_LEN)
                            .arg(watermark_codec::WM_PAYLOAD_BITS));
        emit log_signal(QStringLiteral("[注入] 任务启动，共 %1 张 · 暗号将规范为: '%2'")
                            .arg(count)
                            .arg(preview));
        if (use_blockchain_)
            emit log_signal(QStringLiteral(
                "[存证] 已勾选区块链存证，每张加密图生成后将计算 SHA-256 并写入本地 evidence.db"));

        // Sources are marked side by side ahead of this thread, which writes,
        // fingerprints and records them strictly in list order. A source that
        // is marked alone spreads its own block work over the processors.
        const int threads = render_threads(count);
        // One set of seeds marks the whole batch, whatever the settings file
        // says while it runs; settings that cannot be read fail each source.
        std::optional<watermark_codec::WatermarkSeeds> seeds;
        // Kept rather than thrown, so that each source is reported as failed with its own signals
        // instead of the whole run breaking off.
        std::exception_ptr seeds_error;
        try {
            seeds = watermark_codec::load_watermark_seeds();
        } catch (...) {
            seeds_error = std::current_exception();
        }
        // The callbacks hold references to seeds and seeds_error. Both are declared before the
        // pipeline, so they outlive it, and neither changes once it exists, so the threads read
        // them without a lock.
        detail::MarkedCopyPipeline pipeline(
            count,
            [this](int index) {
                // A source whose need cannot be estimated is charged the whole budget, the most
                // cautious figure.
                return detail::render_memory_estimate(file_paths_[index]).value_or(RENDER_MEMORY_BUDGET);
            },
            [this, &seeds, &seeds_error](int index, bool alone) {
                // Must come before the rendering: *seeds is valid only when loading did not fail.
                if (seeds_error) {
                    detail::MarkedCopy failed;
                    failed.error = seeds_error;
                    return failed;
                }
                const QString& src = file_paths_[index];
                // Number 1 whatever is on the disk: the final number is settled later, when
                // process_file() places the copy.
                const QString output_name = detail::numbered_output_path(output_dir_, src, 1);
                detail::MarkedCopy copy = detail::render_marked_copy(
                    src, wm_text_, output_name, alone ? "multithreading" : "common", *seeds);
                // Fingerprinting is part of the staging, so the hash is known before the copy has
                // its final name; process_file() relies on that to write the records first.
                detail::stage_marked_copy(copy, output_name,
                                          [this](const QString& path) { return fingerprint_copy(path); });
                return copy;
            },
            {.threads = threads, .window = 2 * threads, .memory_budget = RENDER_MEMORY_BUDGET});

        for (int index = 1; index <= count; ++index) {
            // Looked at between files only: a source already handed to process_file() is finished,
            // its anchoring included. Sources after the break get no source_done_signal.
            if (isInterruptionRequested()) {
                pipeline.cancel();
                emit log_signal(QStringLiteral("[系统] 用户取消，任务已中断"));
                break;
            }
            process_file(pipeline, index, count);
        }
    } catch (const std::exception& error) {
        emit error_signal(QStringLiteral("[错误] 注入任务中止: ") +
                          failure_text(QStringLiteral("the embedding run"), error));
    } catch (...) {
        emit error_signal(QStringLiteral("[错误] 注入任务中止: 未知错误"));
    }
    // Needed because truncated steps can stop short: with 3 images the last one ends at 66 + 33 =
    // 99. It is sent after a cancelled or failed run as well.
    emit progress_signal(100);
    // Sent before finished_signal, so a receiver knows of the stop when the end arrives. A stop
    // request during the last file also leads here, though the loop logged no cancellation.
    if (isInterruptionRequested())
        emit stopped_signal();
    emit finished_signal();
}

void WatermarkEmbedWorker::process_file(detail::MarkedCopyPipeline& pipeline, int index, int count)
{
    // index counts from 1, for the percentages; file_paths_, the pipeline and source_done_signal
    // count from 0.
    const QString src = file_paths_[index - 1];
    const QString source_name = file_name_of(src);
    // Divide first, then multiply, then truncate: the percentages the log shows.
    const int base = static_cast<int>(static_cast<double>(index - 1) / count * 100.0);
    // With 3 images step is 33 and the bases are 0, 33 and 66; inside the first image the marks
    // are 3, 19 and 26 (10, 60 and 80 percent of a step). Above 100 images step is 0 and progress
    // moves by base alone.
    const int step = static_cast<int>(100.0 / count);
    // Ends a source that got no final file. It sends the same closing signals as a success, so a
    // receiver can count sources, but with an empty fingerprint and the path the copy would have
    // had. Callers return right after it; otherwise the source would be closed twice.
    const auto report_failure = [&](const QString& message, const QString& out) {
        emit error_signal(QStringLiteral("[错误] 处理失败 ") + source_name + QStringLiteral(": ") + message);
        emit embed_file_done_signal(QString(), display_path(out), false);
        emit source_done_signal(index - 1, false, false);
        emit progress_signal(base + step);
    };

    // A forecast for the pending record and for failure messages; replaced below by the name
    // really obtained.
    QString out = resolve_output_path(output_dir_, src);
    emit log_signal(QStringLiteral("[注入] 开始处理: ") + source_name + QStringLiteral("..."));
    QString file_hash;
    bool success = false;
    emit progress_signal(base + static_cast<int>(step * 0.1));

    const detail::MarkedCopy marked = pipeline.take(index - 1);
    // Maps an attempt number to a name, so that the placing can move on to the next number when
    // one is taken.
    const auto name_of = [&](qint64 counter) { return detail::numbered_output_path(output_dir_, src, counter); };
    if (!marked.ok()) {
        // An exception caught while marking is thrown again here, on this thread, so that it
        // passes through the same wording as a failure of the placing.
        try {
            if (marked.error)
                std::rethrow_exception(marked.error);
            detail::place_marked_copy(marked, name_of);  // names the refused encoding
        } catch (const std::exception& error) {
            report_failure(failure_text(QStringLiteral("marking of ") + source_name, error), out);
        } catch (...) {
            report_failure(QStringLiteral("未知错误"), out);
        }
        return;
    }
    // The records go first: their fingerprint is known from the staged copy,
    // so a copy under its final name is never without its size and payload
    // (nor, with chain evidence asked for, without its pending record). A
    // copy whose records cannot be written does not take a name.
    std::optional<evidence::EvidenceRecord> earlier;
    // Remembered because out may change when the copy is placed; the comparison further down tells
    // whether the pending record needs the new name.
    const QString pending_name = file_name_of(out);
    try {
        // The image was marked but has no fingerprint. Every record is keyed by it, so the source
        // fails here.
        if (marked.hash_error)
            std::rethrow_exception(marked.hash_error);
        file_hash = marked.file_hash;
        // Written with or without chain evidence.
        evidence::upsert_watermark_meta({.file_hash = marked.file_hash,
                                         .image_width = marked.width,
                                         .image_height = marked.height,
                                         .wm_payload = marked.payload});
        if (use_blockchain_) {
            earlier = evidence::get_evidence_by_hash(marked.file_hash);
            // After this block earlier is set only for a confirmed record. An unconfirmed one is
            // dropped, so that the copy is registered as pending and uploaded again; the code
            // below simply tests earlier.
            if (!evidence::is_evidence_confirmed(earlier)) {
                earlier.reset();
                evidence::insert_evidence_pending({.file_hash = marked.file_hash, .file_name = pending_name});
                emit evidence_saved_signal(marked.file_hash);
            }
        }
    } catch (const std::exception& error) {
        // The staged copy has no final name yet and nothing else will pick it up, so it is removed
        // before the failure is reported.
        detail::discard_marked_copy(marked);
        report_failure(failure_text(QStringLiteral("the records of ") + source_name, error), out);
        return;
    } catch (...) {
        detail::discard_marked_copy(marked);
        report_failure(QStringLiteral("未知错误"), out);
        return;
    }
    try {
        // Only after the records are written. The returned path is the one that counts from here
        // on.
        out = detail::place_marked_copy(marked, name_of,
                                        [this](const QString& candidate) { before_output_claimed(candidate); });
    } catch (const std::exception& error) {
        detail::discard_marked_copy(marked);
        report_failure(failure_text(QStringLiteral("marking of ") + source_name, error), out);
        return;
    } catch (...) {
        detail::discard_marked_copy(marked);
        report_failure(QStringLiteral("未知错误"), out);
        return;
    }

    const QString out_name = file_name_of(out);
    // The copy now has its final name, so a later failure no longer discards it; it is only
    // reported, and the closing signals at the end are still sent.
    int anchoring = NOT_ANCHORED;
    try {
        // A name taken meanwhile moved the copy on ("_2"): its pending record
        // names the file it has.
        if (use_blockchain_ && !earlier && out_name != pending_name)
            evidence::insert_evidence_pending({.file_hash = file_hash, .file_name = out_name});
        emit progress_signal(base + static_cast<int>(step * 0.6));
        emit log_signal(QStringLiteral("[注入] 资产合一 · 加密图指纹 ") + file_hash.left(16) + ELLIPSIS +
                        QStringLiteral(" → ") + out_name);
        emit log_signal(QStringLiteral("[注入] 成功 · 载荷 '%1' · 原图 %2×%3 → %4")
                            .arg(marked.payload)
                            .arg(marked.width)
                            .arg(marked.height)
                            .arg(out_name));
        // An exception thrown before this test leaves success false; one thrown after it is
        // logged, but the file still counts as done.
        success = QFileInfo(out).isFile();
        if (use_blockchain_ && earlier) {
            // The earliest record is the proof of priority: it is kept, and
            // this copy, the same bytes, is not anchored a second time.
            emit log_signal(QStringLiteral("[存证] 已有链上存证，不再重复上链 · evId ") + earlier->cert_id() +
                            QStringLiteral(" · 存证时间 ") + earlier->timestamp() + QStringLiteral(" · ") + out_name);
            anchoring = ANCHORED_BEFORE;
        } else if (use_blockchain_) {
            // anchor_copy() reports its own upload and record failures and returns a state, so a
            // failed anchoring leaves success as it is.
            anchoring = anchor_copy(file_hash, out_name, base, step, marked.payload, marked.width, marked.height);
        }
    } catch (const std::exception& error) {
        emit error_signal(QStringLiteral("[错误] 处理失败 ") + source_name + QStringLiteral(": ") +
                          failure_text(QStringLiteral("marking of ") + source_name, error));
    } catch (...) {
        emit error_signal(QStringLiteral("[错误] 处理失败 ") + source_name + QStringLiteral(": 未知错误"));
    }
    // Unlike report_failure(), this passes the fingerprint even when the file is not there, and
    // leaves the path empty instead.
    emit embed_file_done_signal(file_hash, success ? display_path(out) : QString(), success);
    emit source_done_signal(index - 1, success, success ? anchoring : NOT_ANCHORED);
    emit progress_signal(base + step);
}

// Works in two stages with separate handlers, the upload and then the local record, so that the
// log tells a copy that was not anchored from one that was anchored but not recorded. Nothing
// thrown by either call leaves this method.
int WatermarkEmbedWorker::anchor_copy(const QString& file_hash, const QString& out_name, int base, int step,
                                      const QString& payload, int width, int height)
{
    const QString not_anchored = QStringLiteral("，加密图已生成但未写入链上存证");
    std::optional<evidence::BlockchainUploadResult> result;
    // BlockchainUploadError is an std::exception too, so its handler has to stand first to get its
    // own wording (上链失败); other exceptions are logged as 上链异常.
    try {
        emit log_signal(QStringLiteral("[存证] 已登记本地排队记录 · ") + file_hash.left(16) + ELLIPSIS +
                        QStringLiteral(" · 正在请求至信链…"));
        emit progress_signal(base + static_cast<int>(step * 0.8));
        result = evidence::upload_to_blockchain(file_hash, out_name);
        emit log_signal(QStringLiteral("[存证] 上链成功 · evId ") + result->cert_id +
                        QStringLiteral(" · 受保资产 ") + out_name);
    } catch (const evidence::BlockchainUploadError& error) {
        result.reset();
        emit error_signal(QStringLiteral("[存证] 上链失败 ") + out_name + QStringLiteral(": ") +
                          error_text(error) + not_anchored);
        log_technical_detail(out_name, error);
    } catch (const std::exception& error) {
        result.reset();
        emit error_signal(QStringLiteral("[存证] 上链异常 ") + out_name + QStringLiteral(": ") +
                          error_text(error) + not_anchored);
        log_technical_detail(out_name, error);
    } catch (...) {
        result.reset();
        emit error_signal(QStringLiteral("[存证] 上链异常 ") + out_name + QStringLiteral(": 未知错误") +
                          not_anchored);
    }
    // The upload failed and was reported above; there is nothing to record, and the pending record
    // stays as it was registered.
    if (!result)
        return NOT_ANCHORED;
    try {
        // Uses the same fingerprint as the pending record, now with the identifiers the upload
        // returned and the image's size and payload.
        evidence::insert_evidence_record({.file_hash = file_hash,
                                          .file_name = out_name,
                                          .cert_id = result->cert_id,
                                          .tx_hash = result->tx_hash,
                                          .timestamp = result->timestamp,
                                          .block_height = result->block_height,
                                          .cert_url = result->cert_url,
                                          .image_width = width,
                                          .image_height = height,
                                          .wm_payload = payload});
        emit evidence_saved_signal(file_hash);
        emit log_signal(QStringLiteral("[存证] 已写入 evidence.db · evId ") + result->cert_id +
                        QStringLiteral(" · Tx ") + utils::left_code_points(result->tx_hash, 18) + ELLIPSIS);
        // Means both anchored and recorded.
        return ANCHORED_NOW;
    } catch (const std::exception& error) {
        // The evidence is anchored even though the record is not: keep its
        // identifier and transaction hash in sight.
        emit error_signal(QStringLiteral("[存证] 入库失败 ") + out_name + QStringLiteral(": ") +
                          error_text(error) + anchored_ids(*result));
    } catch (...) {
        emit error_signal(QStringLiteral("[存证] 入库失败 ") + out_name + QStringLiteral(": 未知错误") +
                          anchored_ids(*result));
    }
    // Reached only when the upload succeeded and its record failed: the caller is told the copy is
    // not anchored, and the log line above carries the identifiers.
    return NOT_ANCHORED;
}

}  // namespace tessivo::gui
