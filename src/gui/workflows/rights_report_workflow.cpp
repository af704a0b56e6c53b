/*
 * Carries one report run from the click to the saved PDF, as a chain of slots around two
 * background workers. The click handler validates and fingerprints the inputs and starts the
 * comparison; its result leads to the questions for the user and then to the writing worker, whose
 * end signals close the run. The inputs snapshot and the chosen target are stored in members
 * because later slots need them after the earlier ones have returned. An active flag spans the
 * whole chain, and each path that ends a started run has to go through end_run to release the
 * page.
 */
#include "gui/workflows/rights_report_workflow.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_queries.h"
#include "gui/dialogs/pdf_export_error_dialog.h"
#include "gui/main_window_constants.h"
#include "gui/pages/rights_report_page.h"
#include "gui/prompter.h"
#include "gui/workers/rights_assessment_worker.h"
#include "gui/workers/rights_report_worker.h"
#include "utils/errors.h"
#include "utils/fingerprint.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

const QString RightsReportWorkflow::SAVE_CAPTION = QStringLiteral("保存维权溯源分析报告");
const QString RightsReportWorkflow::DEFAULT_NAME = QStringLiteral("电商图片侵权溯源技术分析报告.pdf");
const QString RightsReportWorkflow::SAVE_FILTER = QStringLiteral("PDF 文档 (*.pdf)");
// A pending record may be an upload still queued or one that failed: the
// store cannot tell them apart, so the question holds for both.
const QString RightsReportWorkflow::PENDING_QUESTION = QStringLiteral(
    "该图片的区块链电子数据保全尚未完成，还没有存证编号：可能仍在云端排队生成中（通常需要1-3分钟），"
    "也可能此前上链失败。\n\n"
    "您可以稍后在【证书管理】页面刷新状态；若上链失败，请用同一张原图、相同的暗号重新加密并上链。"
    "完成后再生成报告，以确保报告中包含存证编号。\n\n"
    "是否仍要立即生成不含存证编号的临时报告？");
const QString RightsReportWorkflow::UNMARKED_TITLE = QStringLiteral("原图不含隐藏签名");

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");
const QString NO_SIGNATURE = QStringLiteral("（未提取到有效签名）");

// The placeholder keeps an empty reading recognisable in the log; other signatures are shown in
// their repr form.
QString shown_signature(const QString& signature)
{
    return signature.isEmpty() ? NO_SIGNATURE : utils::repr_text(signature);
}

}  // namespace

RightsReportWorkflow::RightsReportWorkflow(WorkflowHost& host, RightsReportWidget& page, QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
    connect(&page_, &RightsReportWidget::generate_clicked, this, &RightsReportWorkflow::on_rights_report_generate);
}

QList<HeldWorker> RightsReportWorkflow::held_workers() const
{
    // Either pointer may be null here, since the two workers run one after the other and each
    // pointer is dropped when its thread ends.
    return {{assessment_worker_, REPORT_WORKER_STOP_WAIT_MS}, {worker_, REPORT_WORKER_STOP_WAIT_MS}};
}

RightsAssessmentWorker* RightsReportWorkflow::assessment_worker() const
{
    return assessment_worker_.data();
}

RightsReportWorker* RightsReportWorkflow::worker() const
{
    return worker_.data();
}

bool RightsReportWorkflow::running() const
{
    // No single term is enough. While the user sits at a question or the save dialog, the
    // comparison thread may already have ended and only active_ is true; after end_run a thread
    // may still be returning from its work, and only isRunning tells.
    return active_ || (assessment_worker_ && assessment_worker_->isRunning()) || (worker_ && worker_->isRunning());
}

QString RightsReportWorkflow::case_label(const QString& case_id)
{
    if (case_id == QLatin1String("A"))
        return QStringLiteral("完全复制");
    if (case_id == QLatin1String("B"))
        return QStringLiteral("篡改盗用");
    if (case_id == QLatin1String("C"))
        return QStringLiteral("无侵权关联");
    return QString();
}

QString RightsReportWorkflow::comparison_label(const report::TraceAssessment& assessment)
{
    // Only "C" depends on the conclusive flag: "C" with it unset reads "无法比对", "C" with it set
    // reads "无侵权关联", and "A" or "B" keep their label either way.
    if (assessment.case_id == QLatin1String("C") && !assessment.conclusive)
        return QStringLiteral("无法比对");
    return case_label(assessment.case_id);
}

// Builds the text in up to three parts: what was read from the original, the advice to use the
// marked copy, and a remark on the suspect image. The last part needs both a locally recorded
// signature and a non-empty one. The result is reused unchanged for the status, the log and the
// question.
QString RightsReportWorkflow::unmarked_original_notice(const report::TraceAssessment& assessment)
{
    QString notice =
        assessment.uncertain_original.isEmpty()
            ? QStringLiteral("原创原图中未提取到隐藏签名：这张图不带本软件注入的隐藏水印，比对无法得出匹配结论。")
            : QStringLiteral("原创原图中只读到疑似签名【") + assessment.uncertain_original +
                  QStringLiteral("】，读取可信度低，可能有误读，比对无法得出匹配结论。");
    notice += QStringLiteral("请改用注入水印后生成的副本（文件名带 _encrypted 的图片）作为原创原图。");
    if (assessment.suspect_recorded_here && !assessment.ext_suspect.isEmpty())
        notice += QStringLiteral("涉嫌盗图中提取到的签名【") + assessment.ext_suspect +
                  QStringLiteral("】是您在本机注入并记录的签名，说明涉嫌盗图带有您的水印。");
    return notice;
}

// Exceptions are caught here because Qt does not support letting them leave a slot. Only failures
// up to the start of the comparison arrive here; later ones go through on_report_error.
void RightsReportWorkflow::on_rights_report_generate()
{
    try {
        generate();
    } catch (const std::exception& failure) {
        // Fingerprinting or the evidence lookup failed: the page stays as it is.
        const QString message = QString::fromUtf8(failure.what());
        host_.append_log_warning(QStringLiteral("[错误] 无法开始生成报告: ") + message);
        host_.prompts().warning(host_.parent_widget(), QStringLiteral("报告生成失败"),
                                QStringLiteral("无法读取检材图片或本地存证档案：\n\n") + message);
    }
}

void RightsReportWorkflow::generate()
{
    QWidget* parent = host_.parent_widget();
    Prompter& prompts = host_.prompts();
    if (!page_.is_agreement_accepted()) {
        prompts.warning(parent, QStringLiteral("提示"), QStringLiteral("请先阅读并勾选同意服务协议与隐私政策！"));
        return;
    }
    const std::optional<QString> original = page_.original_path();
    const std::optional<QString> suspect = page_.suspect_path();
    if (!original) {
        prompts.warning(parent, QStringLiteral("缺少检材"), QStringLiteral("请先上传左侧「原创原图」。"));
        return;
    }
    if (!suspect) {
        prompts.warning(parent, QStringLiteral("缺少检材"), QStringLiteral("请先上传右侧「涉嫌盗图」。"));
        return;
    }
    // Both fingerprints are taken before the page is set busy, so a throw here needs no clean-up
    // of the run state.
    const QString original_sha = utils::sha256_file(*original);
    const QString suspect_sha = utils::sha256_file(*suspect);
    // The lookup key is the hash of the file's content, not its name: a renamed original has the
    // same key, while one saved again with different bytes has another.
    const std::optional<evidence::EvidenceRecord> record = evidence::get_evidence_by_hash(original_sha);
    const evidence::EvidenceChainState state = evidence::classify_evidence_chain_state(record);

    if (state == evidence::EvidenceChainState::PENDING) {
        // "No" is the default button, and any answer other than "Yes" returns before a run has
        // begun, so end_run is not needed.
        const auto reply = prompts.question(parent, QStringLiteral("提示"), PENDING_QUESTION,
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (reply != QMessageBox::Yes) {
            host_.append_log(QStringLiteral("[系统] 用户取消生成报告：等待区块链存证编号就绪后再试"));
            return;
        }
    }
    // Tested after the question, directly before the run begins, so that a run started while the
    // question was open is noticed too.
    if (running()) {
        host_.append_log_warning(QStringLiteral("[警告] 报告生成进行中，请勿重复点击"));
        return;
    }

    page_.set_busy(true);
    page_.set_progress(0);
    page_.set_status(QStringLiteral("正在执行双向隐藏水印溯源分析并生成 PDF…"));

    host_.append_log(QStringLiteral("[系统] 开始双向溯源分析并生成 PDF 维权技术分析报告…"));
    // Only the first 16 characters are logged, to keep the line short; the full hashes travel on
    // in inputs_.
    host_.append_log(QStringLiteral("[系统] 原图 SHA-256: ") + original_sha.left(16) + ELLIPSIS);
    host_.append_log(QStringLiteral("[系统] 盗图 SHA-256: ") + suspect_sha.left(16) + ELLIPSIS);
    // What the file holds is said once it is written.
    if (state == evidence::EvidenceChainState::CONFIRMED && record)
        host_.append_log(QStringLiteral("[系统] evidence.db 已匹配确权存证 · evId ") + record->cert_id() +
                         QStringLiteral(" · 将尝试附入至信链证书"));
    else if (state == evidence::EvidenceChainState::PENDING)
        host_.append_log(QStringLiteral("[系统] evidence.db 存证处理中，PDF 第 1 页将标注「上链确权中」"));
    else
        host_.append_log(QStringLiteral("[系统] 原图无本地区块链存证记录，PDF 仅含溯源报告，不含至信链证书"));

    // From here on the run counts as active even between the workers. A path that finishes without
    // end_run would leave the page busy and make every later click be refused.
    active_ = true;
    // This snapshot serves the rest of the run. The report is built from the paths, hashes,
    // evidence record and time fixed here, so picking another image on the page later does not
    // change it.
    inputs_ = {.original_path = *original,
               .suspect_path = *suspect,
               .original_sha = original_sha,
               .suspect_sha = suspect_sha,
               .generated_at = utils::local_time_text(),
               .evidence = record,
               .chain_state = state};

    auto* worker = new RightsAssessmentWorker({.original_path = *original,
                                               .suspect_path = *suspect,
                                               .original_sha = original_sha,
                                               .suspect_sha = suspect_sha},
                                              parent);
    assessment_worker_ = worker;
    // The signals come from the worker's thread; the queued connections bring the handlers onto
    // this object's thread, where widgets may be used. They are made before start, so that no
    // early signal is lost.
    connect(worker, &RightsAssessmentWorker::progress_signal, this, &RightsReportWorkflow::on_report_progress,
            Qt::QueuedConnection);
    connect(worker, &RightsAssessmentWorker::assessed, this, &RightsReportWorkflow::on_assessed,
            Qt::QueuedConnection);
    connect(worker, &RightsAssessmentWorker::error, this, &RightsReportWorkflow::on_report_error,
            Qt::QueuedConnection);
    connect(worker, &QThread::finished, this, &RightsReportWorkflow::on_assessment_worker_done);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void RightsReportWorkflow::on_assessed(const report::TraceAssessment& assessment)
{
    // The window closed meanwhile: ask nothing, write nothing.
    if (closing_) {
        // end_run is needed even here, since active_ has been set since the comparison started.
        end_run();
        return;
    }
    try {
        // Two files of one fingerprint are a copy whatever they carry.
        if (assessment.ext_original.isEmpty() && inputs_.original_sha != inputs_.suspect_sha) {
            const QString notice = unmarked_original_notice(assessment);
            // The notice is put on the page before the question is asked. If the user declines,
            // end_run leaves the status text alone, so the advice remains readable.
            page_.set_status(notice);
            host_.append_log_warning(QStringLiteral("[警告] ") + notice);
            const auto reply = host_.prompts().question(
                host_.parent_widget(), UNMARKED_TITLE, notice + QStringLiteral("\n\n是否仍要用这张原图生成报告？"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (reply != QMessageBox::Yes) {
                host_.append_log(
                    QStringLiteral("[系统] 用户取消生成报告：请改用带 _encrypted 的水印副本作为原创原图后重试"));
                end_run();
                return;
            }
        }
        // The comparison comes first, so that the seller learns what it can
        // show before picking a place for the report. A name that gets
        // ".pdf" only after the dialog was never confirmed and must not
        // replace anything.
        const std::optional<ReportSaveTarget> target =
            ask_report_save_target(host_.parent_widget(), SAVE_CAPTION, DEFAULT_NAME, SAVE_FILTER);
        // The closing flag is tested again because the window may have begun to close while the
        // save dialog was open.
        if (!target || closing_) {
            host_.append_log(QStringLiteral("[系统] 用户取消生成报告：未选择保存位置"));
            page_.set_status(QStringLiteral("已取消生成报告。"));
            end_run();
            return;
        }
        // Kept in a member because on_report_finished compares it with the path really written.
        target_ = *target;
        page_.set_status(QStringLiteral("正在生成 PDF 维权技术分析报告…"));
        start_report(assessment);
    } catch (const std::exception& failure) {
        // This handler also ends the run, so an exception from the questions or from starting the
        // writer does not leave the page busy.
        on_report_error(QString::fromUtf8(failure.what()));
    }
}

void RightsReportWorkflow::start_report(const report::TraceAssessment& assessment)
{
    // An unconfirmed name is taken only by the complete report, so that a
    // run stopped before leaves nothing behind; a name that exists moves on
    // to "<stem>_2.pdf".
    auto* worker =
        new RightsReportWorker(report_destination(target_), inputs_, assessment, host_.parent_widget());
    worker_ = worker;
    // Success, error and cancellation each lead to end_run through their own handler. The thread's
    // finished signal only drops the pointer and deletes the worker.
    connect(worker, &RightsReportWorker::progress_signal, this, &RightsReportWorkflow::on_report_progress,
            Qt::QueuedConnection);
    connect(worker, &RightsReportWorker::finished_ok, this, &RightsReportWorkflow::on_report_finished,
            Qt::QueuedConnection);
    connect(worker, &RightsReportWorker::error, this, &RightsReportWorkflow::on_report_error, Qt::QueuedConnection);
    connect(
        worker, &RightsReportWorker::cancelled, this,
        [this] {
            host_.append_log(QStringLiteral("[系统] 报告生成已取消，未写入文件：所选位置的原文件保持不变"));
            page_.set_status(QStringLiteral("报告生成已取消，未写入文件。"));
            end_run();
        },
        Qt::QueuedConnection);
    connect(worker, &QThread::finished, this, &RightsReportWorkflow::on_report_worker_done);
    // The object goes only once its thread has returned from run().
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Both workers report here, so the bar and the status text follow whichever of them is running.
void RightsReportWorkflow::on_report_progress(int percent, const QString& message)
{
    page_.set_progress(percent);
    page_.set_status(message);
}

void RightsReportWorkflow::on_report_finished(const report::RightsReportResult& result, const QString& saved_path)
{
    try {
        const report::TraceAssessment& assessment = result.assessment;
        // The similarity is a fraction: 0.8768 becomes 87.68 and is shown as "87.7%".
        const QString percent = QString::number(assessment.similarity * 100, 'f', 1) + QStringLiteral("%");
        host_.append_log(QStringLiteral("[系统] 双向隐藏水印比对完成 · 相似度 ") + percent + QStringLiteral(" · 情形 ") +
                         assessment.case_id + QStringLiteral("（") + comparison_label(assessment) +
                         QStringLiteral("）"));
        host_.append_log(QStringLiteral("[系统] 原图提取: ") + shown_signature(assessment.ext_original));
        host_.append_log(QStringLiteral("[系统] 盗图提取: ") + shown_signature(assessment.ext_suspect));
        const QString pages = QStringLiteral("（共 %1 页）").arg(result.page_count);
        if (result.certificate_included)
            host_.append_log(QStringLiteral("[系统] PDF 包含溯源报告 + 至信链证书") + pages);
        else
            host_.append_log(QStringLiteral("[系统] PDF 包含溯源报告") + pages + QStringLiteral("，不含至信链证书"));
        if (!result.certificate_note.isEmpty())
            host_.append_log_warning(QStringLiteral("[警告] 至信链证书：") + result.certificate_note);
        const QString shown = QDir::toNativeSeparators(saved_path);
        host_.append_log(QStringLiteral("[系统] 📄 维权技术分析报告成功导出至: ") + shown);
        // Both sides are made absolute first, so that a relative and an absolute spelling of one
        // path do not count as different. If "a.pdf" was chosen and "a_2.pdf" written, the branch
        // explains the new name.
        if (QFileInfo(saved_path).absoluteFilePath() != QFileInfo(target_.path).absoluteFilePath()) {
            // The name answered was never confirmed for replacing, and a file has it.
            const QString why = QStringLiteral("「") + QFileInfo(target_.path).fileName() +
                                QStringLiteral("」已有同名文件，原文件已保留，报告另存为 ") +
                                QFileInfo(saved_path).fileName();
            host_.append_log(QStringLiteral("[系统] ") + why);
            page_.set_status(QStringLiteral("报告已生成：") + shown + QStringLiteral("\n（") + why + QStringLiteral("）"));
        } else {
            page_.set_status(QStringLiteral("报告已生成：") + shown);
        }
        // Uploads are cleared only after a success; after an error or a cancellation the images
        // stay in place for another try.
        page_.reset_uploads();
    } catch (const std::exception& failure) {
        host_.append_log_warning(QStringLiteral("[错误] ") + QString::fromUtf8(failure.what()));
    }
    // Placed after the try block, so the page is released even when reporting the result throws.
    end_run();
}

// Shared end for failures of either worker and for exceptions caught in on_assessed. Status and
// log are written before the dialog is tried, so the failure is recorded even if the dialog cannot
// be shown.
void RightsReportWorkflow::on_report_error(const QString& message)
{
    page_.set_status(QStringLiteral("报告生成失败，请查看下方日志。"));
    host_.append_log_warning(QStringLiteral("[错误] PDF 导出失败: ") + message);
    try {
        PdfExportErrorDialog::show(host_.parent_widget(), RuntimeError(message.toStdString()), host_.prompts());
    } catch (const std::exception&) {
        // The log line above already tells what failed.
    }
    // Runs after the dialog call has returned or thrown, so the page stays busy until then.
    end_run();
}

// Leaves the status text and progress as they are; callers that want a closing message set it
// themselves.
void RightsReportWorkflow::end_run()
{
    active_ = false;
    page_.set_busy(false);
}

// The pointer is dropped only if the worker it now names has stopped, so a late signal from an
// earlier worker cannot hide a running one from running() and held_workers().
void RightsReportWorkflow::on_assessment_worker_done()
{
    // The worker deletes itself once its thread has ended.
    if (assessment_worker_ && !assessment_worker_->isRunning())
        assessment_worker_ = nullptr;
}

// Applies the same stopped-thread test to the writing worker. It does not end the run; the
// worker's result signals do that.
void RightsReportWorkflow::on_report_worker_done()
{
    if (worker_ && !worker_->isRunning())
        worker_ = nullptr;
}

}  // namespace tessivo::gui
