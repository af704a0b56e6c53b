#include "report/trace_assessment.h"

#include "report/report_images.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_file_ops.h"

#include <cmath>
#include <optional>
#include <vector>

namespace tessivo::report {

namespace {

using CodePoints = std::vector<char32_t>;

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
            current[slot] = a[i] == b[j] ? previous[slot - 1] + 1 : 0;
            const size_t k = current[slot];
            if (k > best_k) {
                best_k = k;
                best_i = i + 1 - k;
                best_j = j + 1 - k;
            }
        }
        std::swap(previous, current);
        std::fill(current.begin(), current.end(), 0);
    }
    if (best_k == 0)
        return 0;
    return static_cast<int>(best_k) + matching_characters(a, b, alo, best_i, blo, best_j) +
           matching_characters(a, b, best_i + best_k, ahi, best_j + best_k, bhi);
}

}  // namespace

void report_progress(const ProgressCallback& callback, int percent, const QString& text)
{
    if (callback)
        callback(percent, text);
}

double gestalt_ratio(const QString& a, const QString& b)
{
    const CodePoints pa = code_points(a);
    const CodePoints pb = code_points(b);
    const size_t total = pa.size() + pb.size();
    if (total == 0)
        return 0.0;
    return 2.0 * matching_characters(pa, pb, 0, pa.size(), 0, pb.size()) / static_cast<double>(total);
}

TraceAssessment assess_readings(const QString& ext_original, const QString& ext_suspect,
                                const QString& original_sha, const QString& suspect_sha)
{
    // Only a reading in payload form is a signature; anything else is the
    // noise that unmarked pixels decode to, and is never compared.
    const std::optional<QString> original_signature = watermark_codec::recognised_signature(ext_original);
    const std::optional<QString> suspect_signature = watermark_codec::recognised_signature(ext_suspect);
    const bool both_signed = original_signature && suspect_signature;

    TraceAssessment result;
    result.ext_original = original_signature.value_or(QString());
    result.ext_suspect = suspect_signature.value_or(QString());
    result.similarity = both_signed ? gestalt_ratio(*original_signature, *suspect_signature) : 0.0;
    if (original_sha == suspect_sha) {
        result.case_id = QStringLiteral("A");
        result.fingerprint_verdict =
            QStringLiteral("样本数字指纹完全一致。结论：被检测样本与原创原图为同一文件，确系完全复制的非法盗用。");
        result.conclusion_headline = QStringLiteral("分析结论：确系完全复制的非法盗用");
        if (both_signed && *original_signature == *suspect_signature) {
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
    } else if (both_signed && *original_signature == *suspect_signature) {
        const QString pct = QString::number(static_cast<int>(std::trunc(result.similarity * 100)));
        result.case_id = QStringLiteral("B");
        result.fingerprint_verdict =
            QStringLiteral("样本数字指纹不一致（表明图像已被二次修改），但底层数字频域内提取出的加密特征与原图高度匹配"
                           "（相似度 > 60%）。结论：确系基于原图的非法盗用与篡改。");
        result.appeal_text =
            QStringLiteral("尊敬的审核小二：涉诉商品未经授权，恶意盗用我司原创视觉资产。盗图虽经裁剪/调色/压缩等处理"
                           "（SHA-256 不一致），但双向隐藏水印溯源分析显示 底层加密特征与原图高度吻合（相似度 ") +
            pct + QStringLiteral("%），提取签名【") + result.ext_suspect +
            QStringLiteral("】。此技术具有强抗破坏性与防伪性，构成无法抵赖的侵权铁证。恳请下架处理。");
        result.conclusion_headline = QStringLiteral("分析结论：确系基于原图的非法盗用与篡改");
        result.conclusion_detail = QStringLiteral("文件哈希不一致，但双向提取特征相似度达 ") + pct +
                                   QStringLiteral("%（≥60%），表明检材源于同一原创隐藏水印源。");
    } else {
        result.case_id = QStringLiteral("C");
        result.fingerprint_verdict = QStringLiteral(
            "样本数字指纹不一致，且底层数字频域未提取到匹配的加密签名。结论：未发现明显的侵权关联，不构成盗用。");
        result.appeal_text = QStringLiteral(
            "经系统分析，未在涉嫌盗图中提取到匹配的隐藏水印特征。若确信检材存在关联，特征丢失可能因极度压缩、局部裁剪等"
            "强破坏性操作导致。");
        result.conclusion_headline = QStringLiteral("分析结论：未发现明显侵权关联");
        // What the comparison found, in place of a threshold that two
        // different signatures can pass.
        QString finding;
        if (both_signed)
            finding = QStringLiteral("原创原图与涉嫌盗图提取的隐藏水印签名不一致");
        else if (suspect_signature)
            finding = QStringLiteral("原创原图未提取到有效签名，无从与涉嫌盗图比对");
        else if (original_signature)
            finding = QStringLiteral("涉嫌盗图未提取到有效签名");
        else
            finding = QStringLiteral("双方检材均未提取到有效签名");
        result.conclusion_detail =
            QStringLiteral("依据双向盲水印特征比对分析，") + finding + QStringLiteral("，不构成同源性判定条件。");
    }
    return result;
}

TraceAssessment run_trace_assessment(const TraceAssessmentInputs& inputs)
{
    const QString original = require_image_file(inputs.original_path);
    const watermark_codec::ImageSize size = watermark_codec::read_image_dimensions(original);
    report_progress(inputs.progress_callback, 10, QStringLiteral("正在提取原创原图特征..."));
    const QString ext_original =
        watermark_codec::extract_watermark_from_image(original, std::nullopt, inputs.original_sha);
    report_progress(inputs.progress_callback, 40, QStringLiteral("正在提取涉嫌盗图特征..."));
    const QString suspect = require_image_file(inputs.suspect_path);
    const QString ext_suspect = watermark_codec::extract_watermark_from_image(suspect, size);
    report_progress(inputs.progress_callback, 70, QStringLiteral("正在进行跨维度综合比对..."));
    return assess_readings(ext_original, ext_suspect, inputs.original_sha, inputs.suspect_sha);
}

}  // namespace tessivo::report
