// The batch embedding road through the main window, against the stand-in
// server: images dropped on the page, the folder dialog, the embedding
// worker with and without chain evidence, refusals, the progress text and a
// close in the middle of a run.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <QTableWidget>

#include <chrono>
#include <mutex>
#include <ostream>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_queries.h"
#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workers/embed_worker.h"
#include "gui/workflows/batch_embed_workflow.h"
#include "support/evidence_window_fixture.h"
#include "support/qt_printers.h"
#include "support/read_only_folder.h"
#include "utils/fingerprint.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::test {
namespace {

using gui::BatchEmbedPage;
using Kind = FakePrompter::Kind;
using namespace std::chrono_literals;

const QString FINISHED_LINE = QStringLiteral("[系统] 批量注入任务已全部完成！");
const QString NOT_ALL_LINE = QStringLiteral("[系统] 批量注入未全部成功：");
const QString SAVED_LINE = QStringLiteral("[存证] 记录已入库，原图指纹: ");
const QString OUTCOME_TITLE = QStringLiteral("批量注入未全部成功");

class BatchEmbedRoad : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        EvidenceWindowTest::SetUp();
        window().go_to_stack_page(gui::NAV_EMBED);
    }
    void TearDown() override
    {
        wait_for_batch_end();
        EvidenceWindowTest::TearDown();
    }

    BatchEmbedPage& page() { return *window().batch_embed_page(); }
    gui::BatchEmbedWorkflow& workflow() { return window().batch_embed_workflow(); }

    QStringList images(const QStringList& names)
    {
        QStringList paths;
        int seed = 1;
        for (const QString& name : names)
            paths << write_test_image(work_path(name), seed++);
        return paths;
    }

    QString output_dir()
    {
        const QString dir = work_path(QStringLiteral("out"));
        QDir().mkpath(dir);
        return dir;
    }

    void select(const QStringList& paths) { ASSERT_TRUE(drop_files(*page().drop_zone(), paths)); }
    void type_signature(const QString& text) { QTest::keyClicks(page().secret_input(), text); }
    void start() { page().embed_button()->click(); }

    void wait_for_batch_end()
    {
        if (!window_)
            return;
        const bool ended = QTest::qWaitFor([this] { return !workflow().worker(); }, 120000);
        EXPECT_TRUE(ended) << "the batch run did not end";
        settle();
    }

    QStringList output_names() { return QDir(output_dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Records the state of each evidence record as the running worker wrote
    // it: "<first 8 of the hash>:pending" or ":confirmed", read from the
    // database on the worker's thread at each of its evidence-saved signals.
    void record_evidence_states()
    {
        auto* worker = qobject_cast<gui::WatermarkEmbedWorker*>(workflow().worker());
        ASSERT_TRUE(worker) << "no embedding worker runs";
        QObject::connect(
            worker, &gui::WatermarkEmbedWorker::evidence_saved_signal, worker,
            [this](const QString& file_hash) {
                const auto record = evidence::get_evidence_by_hash(file_hash);
                const QString state = !record                                 ? QStringLiteral("missing")
                                      : evidence::is_evidence_confirmed(record) ? QStringLiteral("confirmed")
                                                                                 : QStringLiteral("pending");
                std::lock_guard lock(states_mutex_);
                evidence_states_ << file_hash.left(8) + ":" + state;
            },
            Qt::DirectConnection);
    }
    // The states recorded; read them once the worker has ended.
    QStringList evidence_states()
    {
        std::lock_guard lock(states_mutex_);
        return evidence_states_;
    }

    // After a run that did not wholly succeed: released, with the images
    // that still need a run, the counts as the status and the chain option
    // as it was.
    void expect_page_kept(const QStringList& kept, const QString& counts, bool chain)
    {
        EXPECT_TRUE(page().embed_button()->isEnabled());
        EXPECT_EQ(page().drop_zone()->file_paths(), kept);
        EXPECT_EQ(page().status_label()->text(), counts);
        EXPECT_TRUE(page().progress_bar()->isHidden());
        EXPECT_EQ(page().blockchain_check()->isChecked(), chain);
        EXPECT_TRUE(page().accepts_drop_selection());
    }

    // The last box, which must be the outcome warning.
    const FakePrompter::Call& outcome_box()
    {
        EXPECT_FALSE(prompter_.calls().empty());
        const FakePrompter::Call& box = prompter_.calls().back();
        EXPECT_EQ(box.kind, Kind::Warning);
        EXPECT_EQ(box.title, OUTCOME_TITLE);
        return box;
    }

    void expect_page_idle()
    {
        EXPECT_TRUE(page().embed_button()->isEnabled());
        EXPECT_TRUE(page().drop_zone()->file_paths().isEmpty());
        EXPECT_EQ(page().status_label()->text(), BatchEmbedPage::IDLE_STATUS);
        EXPECT_TRUE(page().progress_bar()->isHidden());
        EXPECT_EQ(page().progress_bar()->value(), 0);
        EXPECT_FALSE(page().blockchain_check()->isChecked());
        EXPECT_TRUE(page().blockchain_warning()->isHidden());
        EXPECT_TRUE(page().accepts_drop_selection());
    }

    std::mutex states_mutex_;
    QStringList evidence_states_;
};

TEST_F(BatchEmbedRoad, ChainEvidenceMarksEveryImageAndRecordsPendingThenConfirmed)
{
    const QStringList sources = images({"shoe.png", "bag.jpg", "hat.png"});
    const QString out = output_dir();
    // The second upload fails: its copy stays written, its record pending.
    const auto success = [](const char* ev_id) {
        return local_server::ScriptedReply::json(
            {{"code", 200}, {"msg", "ok"}, {"data", {{"evid", ev_id}, {"tx_id", "0xaaa1"}, {"block_height", 5}}}});
    };
    server().script_reply("/api/evidence", success("EV-BATCH-1"));
    server().script_reply("/api/evidence", local_server::ScriptedReply::json({{"code", 500}, {"msg", "busy"}}));
    server().script_reply("/api/evidence", success("EV-BATCH-3"));
    server().add_evidence("EV-BATCH-1");
    server().add_evidence("EV-BATCH-3");

    select(sources);
    type_signature(QStringLiteral("shop01"));
    page().blockchain_check()->click();
    EXPECT_FALSE(page().blockchain_warning()->isHidden());
    prompter_.answer_path(out).answer_button(QMessageBox::Ok);

    start();
    ASSERT_TRUE(workflow().worker());
    // Each image is marked before its record is written: the connection
    // comes before the first write.
    record_evidence_states();
    EXPECT_FALSE(page().embed_button()->isEnabled());
    EXPECT_FALSE(page().progress_bar()->isHidden());
    EXPECT_EQ(page().status_label()->text(), QStringLiteral("正在处理 0 / 3 张…"));
    const auto dialogs = prompter_.calls();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, Kind::ExistingDirectory);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("请选择加密图片的保存目录"));
    EXPECT_EQ(dialogs[0].dir, QString());
    wait_for_batch_end();

    EXPECT_EQ(output_names(), (QStringList{"bag_encrypted.jpg", "hat_encrypted.png", "shoe_encrypted.png"}));
    const QString shoe = QDir(out).filePath("shoe_encrypted.png");
    const QString bag = QDir(out).filePath("bag_encrypted.jpg");
    const QString hat = QDir(out).filePath("hat_encrypted.png");
    const QString shoe_hash = utils::sha256_file(shoe);
    const QString bag_hash = utils::sha256_file(bag);
    const QString hat_hash = utils::sha256_file(hat);
    EXPECT_EQ(watermark_codec::extract_watermark_from_image(shoe, std::nullopt, shoe_hash), "SHOP010000");

    // Pending then confirmed for the two anchored copies, pending only for
    // the one whose upload failed.
    const QStringList seen = evidence_states();
    const auto states_of = [&seen](const QString& hash) {
        return seen.filter(hash.left(8) + ":").replaceInStrings(hash.left(8) + ":", "");
    };
    EXPECT_EQ(states_of(shoe_hash), (QStringList{"pending", "confirmed"}));
    EXPECT_EQ(states_of(bag_hash), (QStringList{"pending"}));
    EXPECT_EQ(states_of(hat_hash), (QStringList{"pending", "confirmed"}));
    EXPECT_TRUE(evidence::is_evidence_confirmed(evidence::get_evidence_by_hash(shoe_hash)));
    EXPECT_FALSE(evidence::is_evidence_confirmed(evidence::get_evidence_by_hash(bag_hash)));
    EXPECT_TRUE(evidence::is_evidence_confirmed(evidence::get_evidence_by_hash(hat_hash)));
    EXPECT_EQ(evidence::get_evidence_by_hash(shoe_hash)->cert_id(), "EV-BATCH-1");
    EXPECT_EQ(server().requests_to("/api/evidence").size(), 3u);

    // Four reloads for the two anchored copies, one for the failed upload.
    EXPECT_EQ(log_lines_starting(SAVED_LINE), 5);
    EXPECT_TRUE(has_log_line_starting(SAVED_LINE + shoe_hash.left(16) + "…"));
    EXPECT_EQ(window().evidence_page()->table()->rowCount(), 3);

    // The failed upload is a warning line, and the run ends with its counts
    // and a warning box instead of the all-done line.
    const QString log = log_text();
    EXPECT_TRUE(log.contains("[系统] 开始批量注入，共 3 张图片\n[系统] 保存目录: " + QDir::toNativeSeparators(out)));
    const QString counts = QStringLiteral("共 3 张，已加密 3 张，加密失败 0 张；上链成功 2 张，上链失败 1 张");
    EXPECT_EQ(warning_lines(), (QStringList{"[存证] 上链失败 bag_encrypted.jpg: busy (code=500)，加密图已生成但未写入链上存证",
                                            NOT_ALL_LINE + counts}));
    EXPECT_TRUE(log.trimmed().endsWith(NOT_ALL_LINE + counts)) << log.toStdString();
    EXPECT_EQ(log_lines_starting(FINISHED_LINE), 0);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_TRUE(outcome_box().text.startsWith(counts + "。")) << outcome_box().text.toStdString();
    // Only the image whose upload failed stays, with the chain option, for the run that anchors it.
    expect_page_kept({sources[1]}, counts, true);
    EXPECT_EQ(page().secret_input()->text(), QStringLiteral("shop01"));
}

TEST_F(BatchEmbedRoad, WithoutChainEvidenceNothingIsRecordedOrUploaded)
{
    select(images({"a.png", "b.png"}));
    type_signature(QStringLiteral("X1"));
    prompter_.answer_path(output_dir());
    start();
    wait_for_batch_end();

    EXPECT_EQ(output_names(), (QStringList{"a_encrypted.png", "b_encrypted.png"}));
    EXPECT_TRUE(evidence::list_evidence_records().empty());
    EXPECT_TRUE(server().requests_to("/api/evidence").empty());
    EXPECT_EQ(log_lines_starting(SAVED_LINE), 0);
    EXPECT_EQ(log_lines_starting(FINISHED_LINE), 1);
    EXPECT_TRUE(log_text().trimmed().endsWith(FINISHED_LINE + "共 2 张，已加密 2 张")) << log_text().toStdString();
    EXPECT_TRUE(warning_lines().isEmpty()) << warning_lines().join('\n').toStdString();
    EXPECT_EQ(prompter_.calls().size(), 1u);  // the folder only: no box after a full success
    expect_page_idle();
}

TEST_F(BatchEmbedRoad, UnreadableImageGetsItsLineAndTheRunGoesOn)
{
    QStringList sources = images({"first.png"});
    const QString broken = work_path("broken.png");
    write_bytes(broken, "not an image at all");
    sources << broken << images({"last.png"});
    select(sources);
    type_signature(QStringLiteral("ab"));
    prompter_.answer_path(output_dir()).answer_button(QMessageBox::Ok);
    start();
    wait_for_batch_end();

    EXPECT_EQ(output_names(), (QStringList{"first_encrypted.png", "last_encrypted.png"}));
    const QString counts = QStringLiteral("共 3 张，已加密 2 张，加密失败 1 张");
    EXPECT_EQ(warning_lines(), (QStringList{"[错误] 处理失败 broken.png: 无法解码图片 " +
                                                QDir::toNativeSeparators(broken) + "：图片格式不受支持或已损坏",
                                            NOT_ALL_LINE + counts}));
    EXPECT_EQ(log_lines_starting(FINISHED_LINE), 0);
    EXPECT_EQ(outcome_box().text, counts + "。\n\n未完成的 1 张原图仍留在列表中，失败原因见运行日志中的红色行。"
                                           "\n\n加密失败的图片：请按日志中的原因处理后，再次点击「一键批量加密」。");
    expect_page_kept({broken}, counts, false);
}

TEST_F(BatchEmbedRoad, RefusedStartsChangeOnlyTheStatusAndTheLog)
{
    // No images.
    type_signature(QStringLiteral("abc"));
    start();
    EXPECT_EQ(page().status_label()->text(), QStringLiteral("请先拖入待加密图片"));
    EXPECT_TRUE(has_log_line_starting("[警告] 未检测到图片，请将文件拖入上方区域"));

    // Images, but a signature of blanks only: the signature is what is missing.
    const QStringList sources = images({"p.png"});
    select(sources);
    page().secret_input()->setText(QStringLiteral("   "));
    start();
    EXPECT_EQ(page().status_label()->text(), QStringLiteral("请先输入专属防伪暗号"));
    EXPECT_TRUE(has_log_line_starting("[警告] 未填写防伪暗号，操作已终止"));

    // A cancelled folder dialog.
    page().secret_input()->setText(QStringLiteral("abc"));
    prompter_.answer_path(QString());
    start();
    EXPECT_TRUE(has_log_line_starting("[系统] 已取消选择保存目录，任务未启动"));

    EXPECT_FALSE(workflow().worker());
    EXPECT_TRUE(page().embed_button()->isEnabled());
    EXPECT_TRUE(page().progress_bar()->isHidden());
    EXPECT_EQ(page().drop_zone()->file_paths(), sources);
    EXPECT_TRUE(output_names().isEmpty());
}

TEST_F(BatchEmbedRoad, WhileRunningASecondStartAndNewImagesAreRefused)
{
    // Slow uploads keep the run going.
    for (int i = 0; i < 3; ++i)
        server().script_reply("/api/evidence",
                              local_server::ScriptedReply::json({{"code", 500}, {"msg", "slow"}}).after(300ms));
    const QStringList sources = images({"one.png", "two.png", "three.png"});
    select(sources);
    type_signature(QStringLiteral("abc"));
    page().blockchain_check()->click();
    prompter_.answer_path(output_dir());
    start();
    ASSERT_TRUE(workflow().running());

    // The button is disabled; a start that comes anyway asks for no folder.
    workflow().on_embed_clicked();
    EXPECT_TRUE(has_log_line_starting("[警告] 任务正在执行中，请勿重复点击"));
    ASSERT_EQ(prompter_.calls().size(), 1u);

    // New images are refused, so the run's count stays what it started with.
    EXPECT_FALSE(drop_files(*page().drop_zone(), images({"late.png"})));
    EXPECT_EQ(page().drop_zone()->file_paths(), sources);
    workflow().on_embed_progress(50);
    EXPECT_EQ(page().status_label()->text(), QStringLiteral("正在处理 2 / 3 张… (50%)"));
    EXPECT_EQ(page().progress_bar()->value(), 50);

    // Both would write marked copies: the single-image run waits for the batch.
    const QString single_out = work_path("single");
    QDir().mkpath(single_out);
    prompter_.answer_path(single_out);
    window().on_single_evidence_submit(sources.first());
    EXPECT_TRUE(has_log_line_starting("[单次存证] 批量注入任务进行中，请稍后再试"));
    EXPECT_TRUE(QDir(single_out).isEmpty());

    prompter_.answer_button(QMessageBox::Ok);  // the outcome box: every upload fails
    wait_for_batch_end();
    EXPECT_EQ(output_names().size(), 3);
    expect_page_kept(sources, QStringLiteral("共 3 张，已加密 3 张，加密失败 0 张；上链成功 0 张，上链失败 3 张"), true);
}

TEST_F(BatchEmbedRoad, ClosingTheWindowStopsTheRunBetweenFiles)
{
    for (int i = 0; i < 6; ++i)
        server().script_reply("/api/evidence",
                              local_server::ScriptedReply::json({{"code", 500}, {"msg", "slow"}}).after(400ms));
    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QStringLiteral("item%1.png").arg(i);
    select(images(names));
    type_signature(QStringLiteral("abc"));
    page().blockchain_check()->click();
    prompter_.answer_path(output_dir());
    start();
    QPointer<QThread> worker = workflow().worker();
    ASSERT_TRUE(worker);
    ASSERT_TRUE(QTest::qWaitFor([this] { return has_log_line_starting("[存证] 上链失败 item1_encrypted.png"); },
                                60000));

    window().show();
    EXPECT_TRUE(window().close());
    // The close waited for the worker, which stopped between files.
    EXPECT_TRUE(!worker || worker->isFinished());
    settle(20);
    EXPECT_TRUE(has_log_line_starting("[系统] 用户取消，任务已中断"));
    // The outcome is stated, but no box comes up over the closing window.
    EXPECT_EQ(log_lines_starting(FINISHED_LINE), 0);
    ASSERT_FALSE(warning_lines().isEmpty());
    EXPECT_TRUE(warning_lines().last().startsWith("[系统] 批量注入已中断：共 6 张，已加密 ")) << warning_lines().last().toStdString();
    EXPECT_TRUE(warning_lines().last().contains("张，未处理 ")) << warning_lines().last().toStdString();
    EXPECT_EQ(prompter_.calls().size(), 1u);

    // Only whole copies remain, each carrying the signature.
    const QStringList written = output_names();
    EXPECT_GE(written.size(), 1);
    EXPECT_LT(written.size(), 6);
    for (const QString& name : written) {
        const QString path = QDir(output_dir()).filePath(name);
        EXPECT_TRUE(name.startsWith("item") && name.endsWith("_encrypted.png")) << name.toStdString();
        EXPECT_EQ(watermark_codec::extract_watermark_from_image(path, std::nullopt, utils::sha256_file(path)),
                  "ABC0000000")
            << name.toStdString();
    }
    server().clear_scripts();
}

// Root writes into any folder, but not onto a read-only file system: every
// image fails with its file and a reason in our words, shown as an error,
// the run ends with its counts and a box, and every image stays.
TEST_F(BatchEmbedRoad, ReadOnlyOutputFolderFailsEveryImageAndKeepsThemAll)
{
    ReadOnlyFolder folder;
    if (!folder.mounted())
        GTEST_SKIP() << folder.skip_message();
    const QStringList sources = images({"a.png", "b.png"});
    select(sources);
    type_signature(QStringLiteral("shop01"));
    prompter_.answer_path(folder.path()).answer_button(QMessageBox::Ok);
    start();
    wait_for_batch_end();

    const QString counts = QStringLiteral("共 2 张，已加密 0 张，加密失败 2 张");
    const auto failure = [&](const QString& source, const QString& copy) {
        return "[错误] 处理失败 " + source + ": 无法写入 " + QDir::toNativeSeparators(folder.file(copy)) + "：只读文件系统";
    };
    EXPECT_EQ(warning_lines(), (QStringList{failure("a.png", "a_encrypted.png"), failure("b.png", "b_encrypted.png"),
                                            NOT_ALL_LINE + counts}));
    EXPECT_FALSE(log_text().contains("Read-only file system")) << log_text().toStdString();
    EXPECT_EQ(log_lines_starting(FINISHED_LINE), 0);
    EXPECT_TRUE(outcome_box().text.startsWith(counts + "。\n\n未完成的 2 张原图仍留在列表中")) << outcome_box().text.toStdString();
    expect_page_kept(sources, counts, false);
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Anchoring that failed is completed by running the same images again with
// chain evidence: the copy is made again byte for byte, so its fingerprint
// is that of the pending record, which the second run anchors. The first run
// marks three images side by side, the second one alone: the copy is the
// same either way.
struct UploadFailure {
    const char* name;
    local_server::ScriptedReply (*reply)();
};

void PrintTo(const UploadFailure& c, std::ostream* os) { *os << c.name; }

class BatchReRun : public BatchEmbedRoad, public ::testing::WithParamInterface<UploadFailure> {};

TEST_P(BatchReRun, RunningTheKeptImageAgainAnchorsItsPendingRecord)
{
    const auto success = [](const char* ev_id) {
        return local_server::ScriptedReply::json(
            {{"code", 200}, {"msg", "ok"}, {"data", {{"evid", ev_id}, {"tx_id", "0xbbb2"}, {"block_height", 8}}}});
    };
    server().script_reply("/api/evidence", success("EV-FIRST-1"));
    server().script_reply("/api/evidence", GetParam().reply());
    server().script_reply("/api/evidence", success("EV-FIRST-3"));
    const QStringList sources = images({"shoe.png", "bag.png", "hat.png"});
    const QString out = output_dir();
    select(sources);
    type_signature(QStringLiteral("shop01"));
    page().blockchain_check()->click();
    prompter_.answer_path(out).answer_button(QMessageBox::Ok);
    start();
    wait_for_batch_end();

    const QString first_copy = QDir(out).filePath("bag_encrypted.png");
    const QString hash = utils::sha256_file(first_copy);
    ASSERT_EQ(evidence::get_evidence_by_hash(hash)->cert_id(), "PENDING");
    const QString box = outcome_box().text;
    EXPECT_EQ(box, QStringLiteral("共 3 张，已加密 3 张，加密失败 0 张；上链成功 2 张，上链失败 1 张。\n\n"
                                  "未完成的 1 张原图仍留在列表中，失败原因见运行日志中的红色行。\n\n"
                                  "上链失败的加密图已保存，本地记录为待上链。补全上链：保持相同的防伪暗号，"
                                  "勾选「附加区块链时间戳存证」，再次点击「一键批量加密」。重新生成的加密图与此前的相同"
                                  "（指纹一致），原记录即完成上链。"));
    ASSERT_EQ(page().drop_zone()->file_paths(), QStringList{sources[1]});
    ASSERT_TRUE(page().blockchain_check()->isChecked());

    // Meanwhile the certificate page does not promise a wait for an upload that failed.
    prompter_.answer_button(QMessageBox::Ok);
    window().on_view_certificate(QStringLiteral("PENDING"), hash, QString());
    const auto& notice = prompter_.calls().back();
    EXPECT_EQ(notice.kind, Kind::Information);
    EXPECT_EQ(notice.title, QStringLiteral("存证尚未完成"));
    EXPECT_FALSE(notice.text.contains(QStringLiteral("1-3 分钟")));
    EXPECT_TRUE(notice.text.contains(QStringLiteral("若上链失败"))) << notice.text.toStdString();

    // The second run: the same image, signature and option, the server answering.
    server().script_reply("/api/evidence", success("EV-AGAIN-2"));
    prompter_.answer_path(out);
    start();
    wait_for_batch_end();

    const QString second_copy = QDir(out).filePath("bag_encrypted_2.png");
    ASSERT_TRUE(QFileInfo(second_copy).isFile());
    EXPECT_EQ(read_bytes(second_copy), read_bytes(first_copy));
    const auto record = evidence::get_evidence_by_hash(hash);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cert_id(), "EV-AGAIN-2");
    EXPECT_EQ(record->tx_hash(), "0xbbb2");
    EXPECT_EQ(record->file_name(), "bag_encrypted_2.png");
    EXPECT_EQ(evidence::list_evidence_records().size(), 3u);
    const auto requests = server().requests_to("/api/evidence");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].json["file_hash"], hash.toStdString());
    EXPECT_TRUE(log_text().trimmed().endsWith(FINISHED_LINE + "共 1 张，已加密 1 张，已上链存证 1 张")) << log_text().toStdString();
    expect_page_idle();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BatchReRun,
    ::testing::Values(UploadFailure{"Refused",
                                    [] { return local_server::ScriptedReply::json({{"code", 500}, {"msg", "busy"}}); }},
                      UploadFailure{"Unreachable", [] { return local_server::ScriptedReply::dropped(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The counts and the box of a run that did not wholly succeed, part by part.
struct OutcomeCase {
    const char* name;
    gui::BatchOutcome outcome;
    const char* counts;
    const char* message;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class BatchOutcomeText : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(BatchOutcomeText, NamesEveryCountAndHowToFinish)
{
    const OutcomeCase& c = GetParam();
    EXPECT_FALSE(c.outcome.all_succeeded());
    EXPECT_EQ(gui::batch_outcome_counts(c.outcome), QString::fromUtf8(c.counts));
    EXPECT_EQ(gui::batch_outcome_message(c.outcome), QString::fromUtf8(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchOutcomeText,
    ::testing::Values(
        OutcomeCase{"NothingWrittenNoChain", {.total = 2, .chain = false, .marked = 0, .failed = 2},
                    "共 2 张，已加密 0 张，加密失败 2 张",
                    "共 2 张，已加密 0 张，加密失败 2 张。\n\n未完成的 2 张原图仍留在列表中，失败原因见运行日志中的红色行。"
                    "\n\n加密失败的图片：请按日志中的原因处理后，再次点击「一键批量加密」。"},
        OutcomeCase{"RunStoppedBeforeAnyImage", {.total = 3, .chain = false},
                    "共 3 张，已加密 0 张，加密失败 0 张，未处理 3 张",
                    "共 3 张，已加密 0 张，加密失败 0 张，未处理 3 张。\n\n未完成的 3 张原图仍留在列表中，失败原因见运行日志中的红色行。"
                    "\n\n加密失败或未处理的图片：请按日志中的原因处理后，再次点击「一键批量加密」。"},
        OutcomeCase{"MarkingAndAnchoringFailed",
                    {.total = 4, .chain = true, .marked = 3, .failed = 1, .anchored = 1},
                    "共 4 张，已加密 3 张，加密失败 1 张；上链成功 1 张，上链失败 2 张",
                    "共 4 张，已加密 3 张，加密失败 1 张；上链成功 1 张，上链失败 2 张。\n\n"
                    "未完成的 3 张原图仍留在列表中，失败原因见运行日志中的红色行。"
                    "\n\n加密失败的图片：请按日志中的原因处理后，再次点击「一键批量加密」。"
                    "\n\n上链失败的加密图已保存，本地记录为待上链。补全上链：保持相同的防伪暗号，"
                    "勾选「附加区块链时间戳存证」，再次点击「一键批量加密」。重新生成的加密图与此前的相同"
                    "（指纹一致），原记录即完成上链。"},
        // Copies anchored by an earlier run keep their records and are
        // counted apart from this run's uploads.
        OutcomeCase{"AnchoredBeforeAndOneUploadFailed",
                    {.total = 3, .chain = true, .marked = 3, .anchored = 0, .anchored_before = 2},
                    "共 3 张，已加密 3 张，加密失败 0 张；上链成功 0 张，上链失败 1 张，此前已存证 2 张",
                    "共 3 张，已加密 3 张，加密失败 0 张；上链成功 0 张，上链失败 1 张，此前已存证 2 张。\n\n"
                    "未完成的 1 张原图仍留在列表中，失败原因见运行日志中的红色行。"
                    "\n\n上链失败的加密图已保存，本地记录为待上链。补全上链：保持相同的防伪暗号，"
                    "勾选「附加区块链时间戳存证」，再次点击「一键批量加密」。重新生成的加密图与此前的相同"
                    "（指纹一致），原记录即完成上链。"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoneCase {
    int total;
    int percent;
    int done;
};

void PrintTo(const DoneCase& c, std::ostream* os) { *os << c.total << " at " << c.percent << "%"; }

class EmbedDoneCount : public ::testing::TestWithParam<DoneCase> {};

TEST_P(EmbedDoneCount, RoundsHalfToEven)
{
    const DoneCase& c = GetParam();
    EXPECT_EQ(gui::embed_done_count(c.total, c.percent), c.done);
}

INSTANTIATE_TEST_SUITE_P(Table, EmbedDoneCount,
                         ::testing::Values(DoneCase{5, 50, 2}, DoneCase{3, 50, 2}, DoneCase{4, 25, 1},
                                           DoneCase{4, 0, 0}, DoneCase{0, 50, 0}, DoneCase{1, 50, 0},
                                           DoneCase{2, 75, 2}, DoneCase{10, 25, 2}, DoneCase{7, 50, 4},
                                           DoneCase{3, 33, 1}, DoneCase{3, 100, 3}, DoneCase{4, -10, 0}));

}  // namespace
}  // namespace tessivo::test
