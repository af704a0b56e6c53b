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

using watermark_codec::SignatureReadback;
using Outcome = SignatureReadback::Outcome;

SignatureReadback found(const char* signature)
{
    return {Outcome::Found, signature, 0.0};
}
SignatureReadback uncertain(const char* reading)
{
    return {Outcome::Uncertain, reading, 0.2};
}
// The default readback plays the image in which no signature was extracted, so the rows using it
// depend on what SignatureReadback defaults to.
const SignatureReadback NONE{};

// The rows below fill this by position, so the order of the fields must stay in step with them.
struct ReadingCase {
    const char* name;
    // The original's reading comes first, then the suspect's. Some rows add a third value, true,
    // which says that the suspect's signature is recorded on this installation; it changes the
    // explanation but neither the case nor the verdict.
    TraceReadings readings;
    // Becomes a pair of hashes in the loop: true passes SHA_A for both images, false passes SHA_B
    // for the suspect.
    bool same_file;
    // A means equal file hashes, with or without signatures. B means different files with equal
    // signatures, both read reliably. C takes the rest, so it covers a failed comparison as well
    // as a real mismatch.
    const char* case_id;
    // Splits case C in two. A marked original against an unmarked suspect is a comparison made,
    // hence true; an original without a reliable signature, or a suspect read uncertainly, leaves
    // nothing to compare, hence false.
    bool conclusive;
    const char* ext_original;  // the signatures kept, "" for none
    const char* ext_suspect;
    // The gestalt ratio of the two kept signatures. SHOP202600 and BAG2026000 share the block
    // 202600, so 2*6/20 = 0.6. With a signature missing it is 0.0, even for two identical unmarked
    // files in case A.
    double similarity;
    const char* verdict;
    std::vector<const char*> says;  // in the verdict, conclusion or complaint text
};

// Joins the texts so that a phrase may turn up in whichever of them carries it, while a forbidden
// phrase is caught in all four.
QString all_texts(const TraceAssessment& a)
{
    return verdict_summary(a) + a.fingerprint_verdict + a.appeal_text + a.conclusion_detail;
}

TEST(TraceAssessmentCases, OnlyEqualSignaturesMakeACopyAndNoOneIsClearedWithoutAComparison)
{
    const char* unmarked_original = "原创原图中未提取到隐藏水印签名（这张图不带本软件注入的隐藏水印），两张图无法比对";
    const char* use_the_marked_copy = "请改用注入水印后生成的副本（文件名带 _encrypted 的图片）作为原创原图";
    // The original is judged before the suspect: without a reliable signature there, the verdict
    // names the original whatever the suspect holds, yet a signature found in the suspect is still
    // kept in ext_suspect. Rows with an uncertain suspect show that even a reading equal to the
    // original's proves nothing.
    const ReadingCase cases[] = {
        {"two unmarked photos", {NONE, NONE}, false, "C", false, "", "", 0.0,
         "判定结果：无法比对（原创原图不含隐藏签名）", {unmarked_original, use_the_marked_copy}},
        {"unmarked original, marked suspect", {NONE, found("SHOP202600")}, false, "C", false, "", "SHOP202600", 0.0,
         "判定结果：无法比对（原创原图不含隐藏签名）", {unmarked_original, use_the_marked_copy}},
        {"unmarked original, the suspect carries this installation's mark", {NONE, found("SHOP202600"), true},
         false, "C", false, "", "SHOP202600", 0.0, "判定结果：无法比对（原创原图不含隐藏签名）",
         {"涉嫌盗图带有签名【SHOP202600】，这是本机（本软件）注入并记录的签名"}},
        {"an original read uncertainly", {uncertain("SHOP202601"), found("SHOP202600")}, false, "C", false, "",
         "SHOP202600", 0.0, "判定结果：无法比对（原创原图的隐藏签名读取可信度低）",
         {"原创原图中只读到疑似签名【SHOP202601】，读取可信度低，可能有误读", use_the_marked_copy}},
        {"marked original, unmarked suspect", {found("SHOP202600"), NONE}, false, "C", true, "SHOP202600", "", 0.0,
         "判定结果：未发现侵权（双向特征相似度 0%）",
         {"依据双向盲水印特征比对分析，涉嫌盗图未提取到有效签名，不构成同源性判定条件。", "极度压缩"}},
        {"two sellers' signatures", {found("SHOP202600"), found("BAG2026000")}, false, "C", true, "SHOP202600",
         "BAG2026000", 0.6, "判定结果：未发现侵权（双向特征相似度 60%）",
         {"依据双向盲水印特征比对分析，原创原图与涉嫌盗图提取的隐藏水印签名不一致，不构成同源性判定条件。",
          "涉嫌盗图中提取到的隐藏水印签名【BAG2026000】与原创原图的签名【SHOP202600】不同"}},
        {"a suspect read uncertainly as the original's signature", {found("M3N7C0F2EE"), uncertain("M3N7C0F2EE")},
         false, "C", false, "M3N7C0F2EE", "", 0.0, "判定结果：无法比对（涉嫌盗图的隐藏签名读取可信度低）",
         {"涉嫌盗图中只读到疑似签名【M3N7C0F2EE】，与原图签名相同，但读取可信度低，不足以认定"}},
        {"a suspect read uncertainly as another signature", {found("M3N7C0F2EE"), uncertain("M3N7A0F2EE")}, false,
         "C", false, "M3N7C0F2EE", "", 0.0, "判定结果：无法比对（涉嫌盗图的隐藏签名读取可信度低）",
         {"涉嫌盗图中只读到疑似签名【M3N7A0F2EE】，与原图签名【M3N7C0F2EE】不同，但读取可信度低，可能是误读所致"}},
        {"a signature against itself", {found("SHOP202600"), found("SHOP202600")}, false, "B", true, "SHOP202600",
         "SHOP202600", 1.0, "判定结果：高度疑似盗用",
         {"文件哈希不一致，但双方检材提取的隐藏水印签名完全相同【SHOP202600】，表明检材源于同一原创隐藏水印源。",
          "涉嫌盗图与原图的隐藏水印签名完全相同，提取签名【SHOP202600】"}},
        {"same file, both signed", {found("SHOP202600"), found("SHOP202600")}, true, "A", true, "SHOP202600",
         "SHOP202600", 1.0, "判定结果：高度疑似盗用",
         {"样本数字指纹完全一致；双向隐藏水印特征提取结果一致，具备不可抵赖的同源复制证据链。",
          "双方检材均提取出一致的底层加密特征 【SHOP202600】，确系完全复制"}},
        {"same file, unmarked", {NONE, NONE}, true, "A", true, "", "", 0.0, "判定结果：高度疑似盗用",
         {"样本数字指纹完全一致，具备不可抵赖的同源复制证据链。", "数字指纹完全一致，确系完全复制的非法盗用"}},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceAssessment a = assess_readings(c.readings, SHA_A, c.same_file ? SHA_A : SHA_B);
        EXPECT_EQ(a.case_id, QString::fromUtf8(c.case_id));
        EXPECT_EQ(a.conclusive, c.conclusive);
        EXPECT_EQ(a.ext_original, QString::fromUtf8(c.ext_original));
        EXPECT_EQ(a.ext_suspect, QString::fromUtf8(c.ext_suspect));
        EXPECT_NEAR(a.similarity, c.similarity, 1e-12);
        EXPECT_EQ(verdict_summary(a), QString::fromUtf8(c.verdict));
        const QString texts = all_texts(a);
        for (const char* words : c.says)
            EXPECT_TRUE(texts.contains(QString::fromUtf8(words))) << words << "\n" << texts.toStdString();
        // A comparison that could not be made clears no one.
        if (!a.conclusive)
            for (const char* clears : {"不构成盗用", "未发现侵权", "未发现明显", "极度压缩"})
                EXPECT_FALSE(texts.contains(QString::fromUtf8(clears))) << clears << "\n" << texts.toStdString();
        // The case that a threshold no longer decides cites none.
        if (a.case_id == "B")
            EXPECT_FALSE(texts.contains(QStringLiteral("60%"))) << texts.toStdString();
        // Two different signatures read intact lost nothing to compression.
        if (c.readings.suspect.outcome == Outcome::Found && a.case_id == "C" && a.conclusive)
            EXPECT_FALSE(texts.contains(QStringLiteral("压缩"))) << texts.toStdString();
    }
}

TEST(TraceAssessmentCases, ReadingsThatMayBeWrongAreKeptApartFromSignatures)
{
    // Both readings are equal, but neither is reliable, so they land in the uncertain fields and
    // leave the ext fields empty.
    const TraceAssessment a = assess_readings({uncertain("AB00000001"), uncertain("AB00000001")}, SHA_A, SHA_B);
    EXPECT_EQ(a.ext_original, "");
    EXPECT_EQ(a.ext_suspect, "");
    EXPECT_EQ(a.uncertain_original, "AB00000001");
    EXPECT_EQ(a.uncertain_suspect, "AB00000001");
    // Without a comparison the similarity cell gives the reason in place of a percentage. Both
    // images were read uncertainly here, and the original is the one named.
    EXPECT_EQ(format_similarity_for_report(a), QStringLiteral("无法比对（原创原图的隐藏签名读取可信度低）"));
    // Only a signature found is looked up as this installation's own.
    EXPECT_FALSE(assess_readings({NONE, uncertain("SHOP202600"), true}, SHA_A, SHA_B).suspect_recorded_here);
    // Fingerprints that differ in letter case are different files.
    EXPECT_EQ(assess_readings({found("SHOP202600"), found("SHOP202600")}, SHA_A, SHA_A.toUpper()).case_id, "B");
}

// Sets just the two values that the rows vary. The others, conclusive among them, keep the
// defaults of TraceAssessment, and the expected percentage texts rest on those defaults.
TraceAssessment with(const char* case_id, double similarity)
{
    TraceAssessment t;
    t.case_id = QString::fromUtf8(case_id);
    t.similarity = similarity;
    return t;
}

// The verdict rounds to a whole percent with ties going to the even number: 12.5 becomes 12 and
// 13.5 becomes 14. The cell keeps one decimal, so 0.5996 shows as 60% in one and 60.0% in the
// other. Cases A and B state no percentage in the verdict, and the case decides it, not the value:
// A with 0.1 is still a strong suspicion.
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
    // The separators of the time are dropped and at most 14 digits kept, so a date alone gives a
    // shorter serial without padding, and 18 digits lose their last four. Empty input gives six
    // zeros.
    EXPECT_EQ(report_serial("2026-01-01 12:34:56"), "RX-20260101123456");
    EXPECT_EQ(report_serial("2026-01-01"), "RX-20260101");
    EXPECT_EQ(report_serial(""), "RX-000000");
    EXPECT_EQ(report_serial("123456789012345678"), "RX-12345678901234");

    const evidence::EvidenceRecord record("h", "f", "EV-9", "tx", "t", 1);
    using evidence::EvidenceChainState;
    // The confirmed line needs both the state and a record, since it quotes the evidence id. A
    // confirmed state without a record reads as not enabled, as does a record with state NONE,
    // while PENDING needs no record.
    EXPECT_EQ(blockchain_line(record, EvidenceChainState::CONFIRMED), QStringLiteral("区块链存证：已确权 · evId EV-9"));
    EXPECT_EQ(blockchain_line(std::nullopt, EvidenceChainState::CONFIRMED), QStringLiteral("区块链存证：未开启"));
    EXPECT_EQ(blockchain_line(std::nullopt, EvidenceChainState::PENDING),
              QStringLiteral("区块链存证：上链确权中（证书生成中）"));
    EXPECT_EQ(blockchain_line(record, EvidenceChainState::NONE), QStringLiteral("区块链存证：未开启"));

    // Comparison images are brought to a width of 170 in either direction with their proportions
    // kept: 17x10 grows tenfold, 3400x1700 shrinks to a twentieth.
    EXPECT_EQ(compare_image_size(QSize(17, 10)), QSizeF(170, 100));
    EXPECT_EQ(compare_image_size(QSize(3400, 1700)), QSizeF(170, 85));
    // Certificate images shrink to fit but are not enlarged, so 300x200 stays as it is. The
    // tighter limit wins: for 1240x1754 the width would allow a scale of about 0.335 and the
    // height about 0.304, so the height becomes 533.89 and the width about 377.4.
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
    // The first three rows carry a known file signature at the start of the data, which beats a
    // contradicting or missing extension. The HTML rows have none, so the address decides; the
    // extension is found there in upper case and inside a query too. With neither clue the kind is
    // Unknown.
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
