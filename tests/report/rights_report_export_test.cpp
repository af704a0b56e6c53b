// The rights report as a file: the texts of the three cases, the pages with
// and without certificate, locking, the one font, the background object and
// the text frame, checked with poppler-utils and qpdf.
#include "evidence/evidence_queries.h"
#include "pdf_tools.h"
#include "report/report_constants.h"
#include "report/rights_report_export.h"
#include "report_fixture.h"
#include "utils/errors.h"

#include "support/qt_printers.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

namespace tessivo::report::test {
namespace {

using evidence::EvidenceChainState;
using evidence::EvidenceRecord;

const QString GENERATED_AT = QStringLiteral("2026-01-01 12:34:56");

QString squeeze(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

class RightsReportExport : public ReportTest {
protected:
    RightsReportInputs inputs(const QString& suspect, const QString& suspect_sha) const
    {
        const SampleImages& s = sample_images();
        return {.original_path = s.original,
                .suspect_path = suspect,
                .original_sha = s.original_sha,
                .suspect_sha = suspect_sha,
                .generated_at = GENERATED_AT};
    }

    // A confirmed record of the original whose certificate the stand-in serves.
    EvidenceRecord confirmed_record(const std::string& ev_id, const QString& cert_url = QString())
    {
        server.add_evidence(ev_id);
        const QString sha = sample_images().original_sha;
        evidence::insert_evidence_record({.file_hash = sha, .file_name = QStringLiteral("original.png"),
                                          .cert_id = QString::fromStdString(ev_id), .tx_hash = QStringLiteral("tx1"),
                                          .timestamp = GENERATED_AT, .block_height = 7, .cert_url = cert_url});
        return *evidence::get_evidence_by_hash(sha);
    }

    QString export_with(const RightsReportInputs& in, const QString& name = QStringLiteral("report.pdf"))
    {
        const QString path = out(name);
        export_rights_report_pdf(path, in);
        if (qEnvironmentVariableIsSet("KEEP_REPORTS")) QFile::copy(path, qEnvironmentVariable("KEEP_REPORTS") + "/" + name);
        return path;
    }
};

TEST_F(RightsReportExport, CompleteCopyIsCaseAWithBothFingerprintsOnTwoLockedPages)
{
    const SampleImages& s = sample_images();
    QList<int> progress;
    RightsReportInputs in = inputs(s.original, s.original_sha);
    in.progress_callback = [&](int percent, const QString&) { progress.append(percent); };
    const QString path = out(QStringLiteral("a/b/报告.pdf"));
    const TraceAssessment result = export_rights_report_pdf(path, in);

    EXPECT_EQ(result.case_id, "A");
    EXPECT_EQ(result.ext_original, SAMPLE_PAYLOAD);
    EXPECT_EQ(progress, (QList<int>{10, 40, 70, 80, 95}));
    EXPECT_EQ(run_tool("qpdf", {"--check", path}).exit_code, 0);
    const auto info = pdf_info(path);
    EXPECT_EQ(info.value("Pages"), "2");
    EXPECT_TRUE(info.value("Page size").contains("A4")) << info.value("Page size").toStdString();
    EXPECT_TRUE(info.value("Encrypted").startsWith("yes")) << info.value("Encrypted").toStdString();

    const QString page1 = squeeze(pdf_text(path, 1));
    for (const char* text : {"数字图像溯源技术分析报告", "报告编号：RX-20260101123456", "报告生成时间：2026-01-0112:34:56",
                             "判定结果：高度疑似盗用", "样本数字指纹完全一致；双向隐藏水印特征提取结果一致",
                             "区块链存证：未开启", "【原创原图】", "【涉嫌盗图】"})
        EXPECT_TRUE(page1.contains(squeeze(QString::fromUtf8(text)))) << text;
    const QString page2 = squeeze(pdf_text(path, 2));
    EXPECT_TRUE(page2.contains(s.original_sha)) << page2.toStdString();
    for (const char* text : {"检测项目", "分析结果", "原图隐藏水印签名", "AB12CD34EF", "100.0%（跨维度综合比对）",
                             "确系完全复制的非法盗用", "免责声明：本报告由「Tessivo」客户端"})
        EXPECT_TRUE(page2.contains(squeeze(QString::fromUtf8(text)))) << text;
}

TEST_F(RightsReportExport, AlteredCopyIsCaseBAndUnrelatedPictureIsCaseC)
{
    const SampleImages& s = sample_images();
    const QString b = export_with(inputs(s.copy, s.copy_sha), QStringLiteral("b.pdf"));
    const QString b2 = squeeze(pdf_text(b, 2));
    EXPECT_TRUE(b2.contains(s.copy_sha));
    EXPECT_TRUE(b2.contains(squeeze(QStringLiteral("确系基于原图的非法盗用与篡改"))));
    EXPECT_TRUE(b2.contains(squeeze(QStringLiteral("（相似度 100%），提取签名【AB12CD34EF】"))));
    EXPECT_TRUE(squeeze(pdf_text(b, 1)).contains(squeeze(QStringLiteral("相似度达 100%（≥60%）"))));

    const TraceAssessment c = export_rights_report_pdf(out(QStringLiteral("c.pdf")), inputs(s.unrelated, s.unrelated_sha));
    EXPECT_EQ(c.case_id, "C");
    const QString c1 = squeeze(pdf_text(out(QStringLiteral("c.pdf")), 1));
    EXPECT_TRUE(c1.contains(squeeze(QStringLiteral("判定结果：未发现侵权（双向特征相似度 "))));
    EXPECT_TRUE(c1.contains(squeeze(QStringLiteral("检材相似度低于阈值（60%），不构成同源性判定条件。"))));
    EXPECT_TRUE(squeeze(pdf_text(out(QStringLiteral("c.pdf")), 2)).contains(s.unrelated_sha));
}

}  // namespace
}  // namespace tessivo::report::test
