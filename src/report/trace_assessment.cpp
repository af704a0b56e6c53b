/*
 * Decides how a suspect image relates to an original and words the finding. run_trace_assessment
 * checks the files and reads the hidden signature of each, the original first because its pixel
 * size goes into the search of the suspect. assess_readings then sorts the readings and the two
 * hashes into one outcome, and a single assess_ function fills in the case and the texts for it;
 * the two that cannot decide also clear conclusive and give a reason. These functions rely on
 * conditions tested in assess_readings, so its order of tests and their texts must change
 * together.
 */
#include "report/trace_assessment.h"

#include "evidence/evidence_queries.h"
#include "report/report_images.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_file_ops.h"

#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace tessivo::report {

namespace {

using CodePoints = std::vector<char32_t>;

// Code points are compared, not UTF-16 units, so a character stored as a surrogate pair counts
// once and cannot match by half.
CodePoints code_points(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return CodePoints(ucs4.begin(), ucs4.end());
}

// Matching characters of a[alo, ahi) and b[blo, bhi): the longest common
// block (earliest in a, then earliest in b), then the parts on either side.
int matching_characters(const CodePoints& a, const CodePoints& b, size_t alo, size_t ahi, size_t blo, size_t bhi)
{
    if (alo >= ahi || blo >= bhi)
        return 0;
    size_t best_i = alo, best_j = blo, best_k = 0;
    // run[j + 1]: length of the common block ending at a[i - 1], b[j].
    std::vector<size_t> previous(bhi - blo + 1, 0), current(bhi - blo + 1, 0);
    for (size_t i = alo; i < ahi; ++i) {
        for (size_t j = blo; j < bhi; ++j) {
            const size_t slot = j - blo + 1;
            // A match extends the run that ended one character earlier in both texts; a mismatch
            // ends it. Slot 0 stands for the place before blo and is never set to anything but 0,
            // so a run at the start of b begins at 1.
            current[slot] = a[i] == b[j] ? previous[slot - 1] + 1 : 0;
            const size_t k = current[slot];
            // Strictly greater, so that a later block of equal length does not replace the first;
            // this gives the tie order stated above.
            if (k > best_k) {
                best_k = k;
                best_i = i + 1 - k;
                best_j = j + 1 - k;
            }
        }
        // Only the row before is needed, so two rows do for the whole table and memory grows with
        // b alone.
        std::swap(previous, current);
        std::fill(current.begin(), current.end(), 0);
    }
    if (best_k == 0)
        return 0;
    // Only text left of the block in both, or right of it in both, may still match, so the order
    // of characters is kept. The block has at least one character and is excluded, so the ranges
    // shrink and the recursion ends. For A1B2 and A9B2 the block is B2 and the left parts add A: 3
    // in all.
    return static_cast<int>(best_k) + matching_characters(a, b, alo, best_i, blo, best_j) +
           matching_characters(a, b, best_i + best_k, ahi, best_j + best_k, bhi);
}

}  // namespace

void report_progress(const ProgressCallback& callback, int percent, const QString& text)
{
    if (callback)
        callback(percent, text);
}

// Matched characters count in both texts, hence the factor 2: A1B2 and A9B2 give 2 * 3 / 8 = 0.75.
// Equal texts give 1 and texts without a common character 0. Ties go to the earliest block in a,
// so swapping the arguments can change the result.
double gestalt_ratio(const QString& a, const QString& b)
{
    const CodePoints pa = code_points(a);
    const CodePoints pb = code_points(b);
    const size_t total = pa.size() + pb.size();
    // Two empty texts would divide zero by zero; they count as unlike.
    if (total == 0)
        return 0.0;
    return 2.0 * matching_characters(pa, pb, 0, pa.size(), 0, pb.size()) / static_cast<double>(total);
}

namespace {

using Outcome = watermark_codec::SignatureReadback::Outcome;

const QString UNMARKED_COPY_ADVICE =
    QStringLiteral("请改用注入水印后生成的副本（文件名带 _encrypted 的图片）作为原创原图重新生成报告。");

// Keeps only an intact reading. With uncertain_reading it splits a readback into two fields, at
// most one of them filled, so later code tests for empty text instead of the outcome.
QString found_signature(const watermark_codec::SignatureReadback& readback)
{
    return readback.outcome == Outcome::Found ? readback.signature : QString();
}

QString uncertain_reading(const watermark_codec::SignatureReadback& readback)
{
    return readback.outcome == Outcome::Uncertain ? readback.signature : QString();
}

void assess_copy(TraceAssessment& result)
{
    result.case_id = QStringLiteral("A");
    result.fingerprint_verdict =
        QStringLiteral("样本数字指纹完全一致。结论：被检测样本与原创原图为同一文件，确系完全复制的非法盗用。");
    result.conclusion_headline = QStringLiteral("分析结论：确系完全复制的非法盗用");
    // The hashes alone decide this case; a signature is quoted as support only when both sides
    // show the same one.
    if (!result.ext_original.isEmpty() && result.ext_original == result.ext_suspect) {
        result.appeal_text =
            QStringLiteral("尊敬的审核小二：经『Tessivo』双向隐藏水印溯源分析，涉嫌盗图与原创原图 SHA-256 "
                           "数字指纹完全一致，双方检材均提取出一致的底层加密特征 【") +
            result.ext_suspect + QStringLiteral("】，确系完全复制的非法盗用。恳请贵平台核实并下架侵权链接。");
        result.conclusion_detail =
            QStringLiteral("样本数字指纹完全一致；双向隐藏水印特征提取结果一致，具备不可抵赖的同源复制证据链。");
    } else {
        // The same file, but no signature to quote from both sides.
        result.appeal_text =
            QStringLiteral("尊敬的审核小二：经『Tessivo』双向溯源分析，涉嫌盗图与原创原图 SHA-256 "
                           "数字指纹完全一致，确系完全复制的非法盗用。恳请贵平台核实并下架侵权链接。");
        result.conclusion_detail = QStringLiteral("样本数字指纹完全一致，具备不可抵赖的同源复制证据链。");
    }
}

// Two equal signatures, both read intact.
void assess_same_signature(TraceAssessment& result)
{
    result.case_id = QStringLiteral("B");
    const QString signature = QStringLiteral("【") + result.ext_suspect + QStringLiteral("】");
    result.fingerprint_verdict =
        QStringLiteral("样本数字指纹不一致（表明图像已被二次修改），但底层数字频域内提取出的隐藏水印签名与原图完全相同") +
        signature + QStringLiteral("。结论：确系基于原图的非法盗用与篡改。");
    result.appeal_text =
        QStringLiteral("尊敬的审核小二：涉诉商品未经授权，恶意盗用我司原创视觉资产。盗图虽经裁剪/调色/压缩等处理"
                       "（SHA-256 不一致），但双向隐藏水印溯源分析显示 涉嫌盗图与原图的隐藏水印签名完全相同，提取签名") +
        signature + QStringLiteral("。此技术具有强抗破坏性与防伪性，构成无法抵赖的侵权铁证。恳请下架处理。");
    result.conclusion_headline = QStringLiteral("分析结论：确系基于原图的非法盗用与篡改");
    result.conclusion_detail = QStringLiteral("文件哈希不一致，但双方检材提取的隐藏水印签名完全相同") + signature +
                               QStringLiteral("，表明检材源于同一原创隐藏水印源。");
}

// A signature found in the original, and either another one or none in the
// suspect copy.
void assess_no_link(TraceAssessment& result)
{
    // The caller has ruled out an empty ext_original and an uncertain suspect reading, so an empty
    // ext_suspect leaves no reading to quote.
    result.case_id = QStringLiteral("C");
    result.conclusion_headline = QStringLiteral("分析结论：未发现明显侵权关联");
    QString finding;
    if (!result.ext_suspect.isEmpty()) {
        // Two signatures read intact that differ: nothing was lost to
        // compression, the marks are not the same.
        result.fingerprint_verdict =
            QStringLiteral("样本数字指纹不一致，且双方检材提取的隐藏水印签名不同（原图【") + result.ext_original +
            QStringLiteral("】，盗图【") + result.ext_suspect + QStringLiteral("】）。结论：未发现明显的侵权关联，不构成盗用。");
        result.appeal_text = QStringLiteral("经系统分析，涉嫌盗图中提取到的隐藏水印签名【") + result.ext_suspect +
                             QStringLiteral("】与原创原图的签名【") + result.ext_original +
                             QStringLiteral("】不同，两张图并非来自同一隐藏水印源。");
        finding = QStringLiteral("原创原图与涉嫌盗图提取的隐藏水印签名不一致");
    } else {
        result.fingerprint_verdict = QStringLiteral(
            "样本数字指纹不一致，且底层数字频域未提取到匹配的加密签名。结论：未发现明显的侵权关联，不构成盗用。");
        result.appeal_text = QStringLiteral(
            "经系统分析，未在涉嫌盗图中提取到匹配的隐藏水印特征。若确信检材存在关联，特征丢失可能因极度压缩、局部裁剪等"
            "强破坏性操作导致。");
        finding = QStringLiteral("涉嫌盗图未提取到有效签名");
    }
    result.conclusion_detail =
        QStringLiteral("依据双向盲水印特征比对分析，") + finding + QStringLiteral("，不构成同源性判定条件。");
}

// The result is spliced into longer texts, so it brings its own full stop and is empty when there
// is nothing to state.
QString own_mark_finding(const TraceAssessment& result)
{
    if (!result.suspect_recorded_here || result.ext_suspect.isEmpty())
        return QString();
    return QStringLiteral("涉嫌盗图带有签名【") + result.ext_suspect +
           QStringLiteral("】，这是本机（本软件）注入并记录的签名，说明涉嫌盗图带有您的水印。");
}

// The original carries no signature to compare with: nobody is cleared.
void assess_uncomparable_original(TraceAssessment& result)
{
    // Shares C with assess_no_link; conclusive is what keeps verdict_summary from stating that no
    // infringement was found.
    result.case_id = QStringLiteral("C");
    result.conclusive = false;
    const bool weak = !result.uncertain_original.isEmpty();
    result.inconclusive_reason =
        weak ? QStringLiteral("原创原图的隐藏签名读取可信度低") : QStringLiteral("原创原图不含隐藏签名");
    const QString why =
        weak ? QStringLiteral("原创原图中只读到疑似签名【") + result.uncertain_original +
                   QStringLiteral("】，读取可信度低，可能有误读")
             : QStringLiteral("原创原图中未提取到隐藏水印签名（这张图不带本软件注入的隐藏水印）");
    const QString own = own_mark_finding(result);
    result.fingerprint_verdict = QStringLiteral("样本数字指纹不一致；") + why +
                                 QStringLiteral("，两张图无法比对。") + own +
                                 QStringLiteral("结论：无法据此判定是否构成盗用。");
    result.appeal_text = QStringLiteral("经系统分析，") + why +
                         QStringLiteral("，两张图无法比对，本报告不能作为判定是否侵权的依据。") + own +
                         UNMARKED_COPY_ADVICE;
    result.conclusion_headline = QStringLiteral("分析结论：无法比对");
    result.conclusion_detail = QStringLiteral("依据双向盲水印特征比对分析，") + why +
                               QStringLiteral("，无从与涉嫌盗图比对，无法得出是否侵权的结论。") + own +
                               UNMARKED_COPY_ADVICE;
}

// The original's signature was found, the suspect copy's reading may be wrong.
void assess_uncertain_suspect(TraceAssessment& result)
{
    result.case_id = QStringLiteral("C");
    result.conclusive = false;
    result.inconclusive_reason = QStringLiteral("涉嫌盗图的隐藏签名读取可信度低");
    // Agreement with the original's signature changes only the wording: an uncertain reading is
    // never raised to case B.
    const bool same = result.uncertain_suspect == result.ext_original;
    const QString reading = QStringLiteral("涉嫌盗图中只读到疑似签名【") + result.uncertain_suspect +
                            (same ? QStringLiteral("】，与原图签名相同，但读取可信度低，不足以认定")
                                  : QStringLiteral("】，与原图签名【") + result.ext_original +
                                        QStringLiteral("】不同，但读取可信度低，可能是误读所致"));
    result.fingerprint_verdict = QStringLiteral("样本数字指纹不一致；") + reading +
                                 QStringLiteral("。结论：无法据此判定是否构成盗用。");
    result.appeal_text = QStringLiteral("经系统分析，") + reading +
                         QStringLiteral("，本报告不能作为判定是否侵权的依据。请尽量取得更清晰、未经再次压缩的涉嫌盗图后重新生成报告。");
    result.conclusion_headline = QStringLiteral("分析结论：无法判定");
    result.conclusion_detail = QStringLiteral("依据双向盲水印特征比对分析，") + reading +
                               QStringLiteral("，无法确认两者的隐藏水印签名是否一致。");
}

}  // namespace

TraceAssessment assess_readings(const TraceReadings& readings, const QString& original_sha,
                                const QString& suspect_sha)
{
    TraceAssessment result;
    result.ext_original = found_signature(readings.original);
    result.ext_suspect = found_signature(readings.suspect);
    result.uncertain_original = uncertain_reading(readings.original);
    result.uncertain_suspect = uncertain_reading(readings.suspect);
    result.suspect_recorded_here = readings.suspect_recorded_here && !result.ext_suspect.isEmpty();
    const bool both_signed = !result.ext_original.isEmpty() && !result.ext_suspect.isEmpty();
    // Uncertain readings stay out of the ratio, which is 0 unless both signatures are intact.
    result.similarity = both_signed ? gestalt_ratio(result.ext_original, result.ext_suspect) : 0.0;
    // The order matters. Equal hashes settle the case even when no signature was read. A missing
    // original signature is tested before an uncertain suspect, because without it there is
    // nothing to compare the suspect with. What remains is an intact original signature and a
    // suspect with a different one or none. The hashes are compared as plain text, so both must be
    // filled in and use the same letter case.
    if (original_sha == suspect_sha)
        assess_copy(result);
    else if (both_signed && result.ext_original == result.ext_suspect)
        assess_same_signature(result);
    else if (result.ext_original.isEmpty())
        assess_uncomparable_original(result);
    else if (!result.uncertain_suspect.isEmpty())
        assess_uncertain_suspect(result);
    else
        assess_no_link(result);
    return result;
}

TraceAssessment run_trace_assessment(const TraceAssessmentInputs& inputs)
{
    const QString original = require_image_file(inputs.original_path);
    const watermark_codec::ImageSize size = watermark_codec::read_image_dimensions(original);
    report_progress(inputs.progress_callback, 10, QStringLiteral("正在提取原创原图特征..."));
    TraceReadings readings;
    readings.original = watermark_codec::read_back_signature(original, std::nullopt, inputs.original_sha);
    report_progress(inputs.progress_callback, 40, QStringLiteral("正在提取涉嫌盗图特征..."));
    // Checked even when the hashes are equal and the first reading is reused, so a missing suspect
    // file throws in either case.
    const QString suspect = require_image_file(inputs.suspect_path);
    // The same bytes read the same: a second search over every recorded
    // size would only repeat the first.
    readings.suspect = inputs.original_sha == inputs.suspect_sha
                           ? readings.original
                           : watermark_codec::read_back_signature(suspect, size);
    // Only an intact signature is looked up in the records, since a misread one could point to the
    // wrong entry.
    if (readings.suspect.outcome == watermark_codec::SignatureReadback::Outcome::Found) {
        try {
            readings.suspect_recorded_here = evidence::is_recorded_wm_payload(readings.suspect.signature);
        } catch (const std::exception&) {
            // An unreadable store only means the finding is not stated.
        }
    }
    report_progress(inputs.progress_callback, 70, QStringLiteral("正在进行跨维度综合比对..."));
    return assess_readings(readings, inputs.original_sha, inputs.suspect_sha);
}

}  // namespace tessivo::report
