// The assessment: the gestalt similarity, the case and its texts, and the
// texts of page 1 and the data table derived from it.
#include "report/certificate_attachment.h"
#include "report/rights_report_layout.h"
#include "report/trace_assessment.h"
#include "support/qt_printers.h"
#include "utils/text_helpers.h"

#include <gtest/gtest.h>

namespace tessivo::report {
namespace {

const QString SHA_A = QString(64, QChar('a'));
const QString SHA_B = QString(64, QChar('b'));

TEST(GestaltRatio, MatchesRatcliffObershelp)
{
    const std::tuple<const char*, const char*, double> cases[] = {
        {"AB12CD34EF", "AB12CD34EF", 1.0}, {"ABCD", "BCDA", 0.75}, {"", "ABC", 0.0}, {"", "", 0.0},
        {"AB12CD34EF", "AB12CD34EX", 0.9}, {"ABCDEF1234", "ABCDEF5678", 0.6}, {"ABC123", "ABC789", 0.5},
        {"abc", "ABC", 0.0}, {"abxcd", "abcd", 8.0 / 9}, {"ab", "ba", 0.5},
    };
    for (const auto& [a, b, expected] : cases)
        EXPECT_NEAR(gestalt_ratio(QString::fromUtf8(a), QString::fromUtf8(b)), expected, 1e-12) << a << " / " << b;
}

struct ReadingCase {
    const char* name;
    QString original;  // raw readings, as the read-back returns them
    QString suspect;
    bool same_file;
    const char* case_id;
    const char* ext_original;  // the signatures kept, "" for none
    const char* ext_suspect;
    double similarity;
    const char* conclusion_detail;
};

// Readings of the kind real photographs give: noise from unmarked pixels
// and sellers' zero-padded signatures.
TEST(TraceAssessmentCases, OnlyEqualSignaturesMakeACopy)
{
    const QString noise_a = QStringLiteral("GbY KI");
    const QString noise_b = QStringLiteral("k_]o");
    const QString noise_c = QString::fromUtf8("0@Zi\x7fl8\x7f");
    const ReadingCase cases[] = {
        {"noise against noise", noise_a, noise_b, false, "C", "", "", 0.0,
         "依据双向盲水印特征比对分析，双方检材均未提取到有效签名，不构成同源性判定条件。"},
        {"noise that looks alike", noise_a, noise_a + "x", false, "C", "", "", 0.0,
         "依据双向盲水印特征比对分析，双方检材均未提取到有效签名，不构成同源性判定条件。"},
        {"unmarked original, marked suspect", noise_c, "SHOP202600", false, "C", "", "SHOP202600", 0.0,
         "依据双向盲水印特征比对分析，原创原图未提取到有效签名，无从与涉嫌盗图比对，不构成同源性判定条件。"},
        {"marked original, unmarked suspect", "SHOP202600", noise_b, false, "C", "SHOP202600", "", 0.0,
         "依据双向盲水印特征比对分析，涉嫌盗图未提取到有效签名，不构成同源性判定条件。"},
        {"two sellers' signatures", "SHOP202600", "BAG2026000", false, "C", "SHOP202600", "BAG2026000", 0.6,
         "依据双向盲水印特征比对分析，原创原图与涉嫌盗图提取的隐藏水印签名不一致，不构成同源性判定条件。"},
        {"one character apart", "AB12CD34EF", "AB12CD34EX", false, "C", "AB12CD34EF", "AB12CD34EX", 0.9,
         "依据双向盲水印特征比对分析，原创原图与涉嫌盗图提取的隐藏水印签名不一致，不构成同源性判定条件。"},
        {"lower case is no payload", "shop202600", "shop202600", false, "C", "", "", 0.0,
         "依据双向盲水印特征比对分析，双方检材均未提取到有效签名，不构成同源性判定条件。"},
        {"a signature against itself", "SHOP202600", QStringLiteral("SHOP202600") + QChar(0) + QChar(0), false, "B",
         "SHOP202600", "SHOP202600", 1.0,
         "文件哈希不一致，但双向提取特征相似度达 100%（≥60%），表明检材源于同一原创隐藏水印源。"},
        {"same file, both signed", "SHOP202600", "SHOP202600", true, "A", "SHOP202600", "SHOP202600", 1.0,
         "样本数字指纹完全一致；双向隐藏水印特征提取结果一致，具备不可抵赖的同源复制证据链。"},
        {"same file, unmarked", noise_a, noise_a, true, "A", "", "", 0.0,
         "样本数字指纹完全一致，具备不可抵赖的同源复制证据链。"},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceAssessment a = assess_readings(c.original, c.suspect, SHA_A, c.same_file ? SHA_A : SHA_B);
        EXPECT_EQ(a.case_id, QString::fromUtf8(c.case_id));
        EXPECT_EQ(a.ext_original, QString::fromUtf8(c.ext_original));
        EXPECT_EQ(a.ext_suspect, QString::fromUtf8(c.ext_suspect));
        EXPECT_NEAR(a.similarity, c.similarity, 1e-12);
        EXPECT_EQ(a.conclusion_detail, QString::fromUtf8(c.conclusion_detail));
        // No text quotes a reading that is not a signature.
        for (const QString& reading : {c.original, c.suspect}) {
            if (reading == a.ext_original || reading == a.ext_suspect)
                continue;
            for (const QString& text : {a.fingerprint_verdict, a.appeal_text, a.conclusion_detail})
                EXPECT_FALSE(text.contains(utils::strip_text(reading))) << text.toStdString();
        }
    }
}

TEST(TraceAssessmentCases, ComplaintTextsQuoteOnlyWhatBothSidesYielded)
{
    const TraceAssessment copy = assess_readings("SHOP202600", "SHOP202600", SHA_A, SHA_A);
    EXPECT_TRUE(copy.appeal_text.contains(QStringLiteral("双方检材均提取出一致的底层加密特征 【SHOP202600】，确系完全复制")));

    const TraceAssessment unmarked_copy = assess_readings("", "", SHA_A, SHA_A);
    EXPECT_FALSE(unmarked_copy.appeal_text.contains(QStringLiteral("双方检材均提取")));
    EXPECT_TRUE(unmarked_copy.appeal_text.contains(QStringLiteral("数字指纹完全一致，确系完全复制的非法盗用")));

    const TraceAssessment altered = assess_readings("SHOP202600", "SHOP202600", SHA_A, SHA_B);
    EXPECT_TRUE(altered.appeal_text.contains(QStringLiteral("（相似度 100%），提取签名【SHOP202600】。")));
    EXPECT_EQ(altered.conclusion_headline, QStringLiteral("分析结论：确系基于原图的非法盗用与篡改"));

    EXPECT_EQ(assess_readings("", "", SHA_A, SHA_B).conclusion_headline, QStringLiteral("分析结论：未发现明显侵权关联"));
    // Fingerprints that differ in letter case are different files.
    EXPECT_EQ(assess_readings("SHOP202600", "SHOP202600", SHA_A, SHA_A.toUpper()).case_id, "B");
}

TraceAssessment with(const char* case_id, double similarity)
{
    TraceAssessment t;
    t.case_id = QString::fromUtf8(case_id);
    t.similarity = similarity;
    return t;
}

TEST(RightsReportTexts, VerdictAndSimilarityCellRoundDifferently)
{
    const std::tuple<const char*, double, const char*, const char*> cases[] = {
        {"A", 0.1, "判定结果：高度疑似盗用", "10.0%（跨维度综合比对）"},
        {"B", 0.75, "判定结果：高度疑似盗用", "75.0%（跨维度综合比对）"},
        {"C", 0.125, "判定结果：未发现侵权（双向特征相似度 12%）", "12.5%（跨维度综合比对）"},
        {"C", 0.135, "判定结果：未发现侵权（双向特征相似度 14%）", "13.5%（跨维度综合比对）"},
        {"C", 0.5996, "判定结果：未发现侵权（双向特征相似度 60%）", "60.0%（跨维度综合比对）"},
        {"C", 0.0, "判定结果：未发现侵权（双向特征相似度 0%）", "0.0%（跨维度综合比对）"},
        {"A", 1.0, "判定结果：高度疑似盗用", "100.0%（跨维度综合比对）"},
    };
    for (const auto& [case_id, similarity, verdict, cell] : cases) {
        EXPECT_EQ(verdict_summary(with(case_id, similarity)), QString::fromUtf8(verdict)) << similarity;
        EXPECT_EQ(format_similarity_for_report(with(case_id, similarity)), QString::fromUtf8(cell)) << similarity;
    }
}

TEST(RightsReportTexts, SerialChainLineAndImageSizes)
{
    EXPECT_EQ(report_serial("2026-01-01 12:34:56"), "RX-20260101123456");
    EXPECT_EQ(report_serial("2026-01-01"), "RX-20260101");
    EXPECT_EQ(report_serial(""), "RX-000000");
    EXPECT_EQ(report_serial("123456789012345678"), "RX-12345678901234");

    const evidence::EvidenceRecord record("h", "f", "EV-9", "tx", "t", 1);
    using evidence::EvidenceChainState;
    EXPECT_EQ(blockchain_line(record, EvidenceChainState::CONFIRMED), QStringLiteral("区块链存证：已确权 · evId EV-9"));
    EXPECT_EQ(blockchain_line(std::nullopt, EvidenceChainState::CONFIRMED), QStringLiteral("区块链存证：未开启"));
    EXPECT_EQ(blockchain_line(std::nullopt, EvidenceChainState::PENDING),
              QStringLiteral("区块链存证：上链确权中（证书生成中）"));
    EXPECT_EQ(blockchain_line(record, EvidenceChainState::NONE), QStringLiteral("区块链存证：未开启"));

    EXPECT_EQ(compare_image_size(QSize(17, 10)), QSizeF(170, 100));
    EXPECT_EQ(compare_image_size(QSize(3400, 1700)), QSizeF(170, 85));
    const QSizeF wide = cert_image_size(QSize(2000, 1000));
    EXPECT_NEAR(wide.width(), 415.28, 1e-9);
    EXPECT_NEAR(wide.height(), 207.64, 1e-9);
    EXPECT_EQ(cert_image_size(QSize(300, 200)), QSizeF(300, 200));
    const QSizeF portrait = cert_image_size(QSize(1240, 1754));
    EXPECT_NEAR(portrait.height(), 533.89, 1e-9);
    EXPECT_NEAR(portrait.width(), 1240 * 533.89 / 1754, 1e-9);
}

TEST(CertificatePayload, ContentWinsOverTheAddress)
{
    const std::tuple<QByteArray, const char*, CertPayloadKind> cases[] = {
        {"%PDF-1.7", "https://h/c.png", CertPayloadKind::Pdf},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), "https://h/c.pdf", CertPayloadKind::Png},
        {"\xFF\xD8\xFF\xE0", "https://h/c", CertPayloadKind::Jpeg},
        {"<html>", "https://h/c?f=x.PDF", CertPayloadKind::Pdf},
        {"<html>", "https://h/c.jpeg", CertPayloadKind::Jpeg},
        {"<html>", "https://h/c.png", CertPayloadKind::Png},
        {"<html>", "https://h/c", CertPayloadKind::Unknown},
    };
    for (const auto& [data, url, kind] : cases)
        EXPECT_EQ(detect_cert_payload_kind(data, QString::fromUtf8(url)), kind) << url;
}

}  // namespace
}  // namespace tessivo::report
