// The headline and advice chosen for a failed export.
#include "report/pdf_export_error.h"
#include "support/qt_printers.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

namespace tessivo::report {
namespace {

// Several messages hold words of more than one rule, and such rows pin the order in which the
// rules are tried. "MSYH missing; permission denied" must give the font headline, not the one for
// an unwritable file, and "qpdf: 不存在" the security headline, not the one for images. "PERMISSION
// Denied" shows that case does not matter.
TEST(PdfExportErrorText, KeywordsChooseTheHeadlineInOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"cannot load QtGui", "缺少 PDF 排版组件"},
        {"qpdf: 不存在", "缺少 PDF 安全组件"},
        {"导出防篡改 PDF 需要组件", "缺少 PDF 安全组件"},
        {"MSYH missing; permission denied", "缺少系统中文字体"},
        {"未找到系统中文字体（msyh.ttc / simsun.ttc），无法生成 PDF 报告", "缺少系统中文字体"},
        {"无法写入报告文件 /x/r.pdf: PERMISSION Denied", "无法写入目标文件"},
        {"无法读取图片: /x/a.png", "检材图片无法读取"},
        {"PDF 不存在，无法加锁: /x/r.pdf", "检材图片无法读取"},
        {"无法写入报告文件 /x/r.pdf: 磁盘空间不足（No space left on device）", "磁盘空间不足"},
        // A full disk wins over words of the other rules in the path.
        {"无法写入报告文件 /home/qpdf/msyh/不存在/r.pdf: 磁盘空间不足（No space left on device）", "磁盘空间不足"},
        {"write: no space left on device", "磁盘空间不足"},
        {"PDF 报告加密失败: damaged", "报告生成遇到异常"},
        {"something else", "报告生成遇到异常"},
    };
    for (const auto& [message, headline] : cases) {
        const PdfExportErrorText text = format_pdf_export_error(RuntimeError(message));
        EXPECT_EQ(text.headline, QString::fromUtf8(headline)) << message;
        // The message is passed on whole, so support can still read the cause when the headline is
        // the general one.
        EXPECT_EQ(text.tech_detail, QString::fromUtf8(message));
        EXPECT_FALSE(text.detail.isEmpty());
    }
}

TEST(PdfExportErrorText, EmptyMessageUsesTheKindNameAndDetailsNameTheInstallCommand)
{
    // Two blanks count as an empty message, so the kind name takes its place in the technical
    // detail.
    const PdfExportErrorText missing = format_pdf_export_error(NotFoundError("  "));
    EXPECT_EQ(missing.tech_detail, "FileNotFoundError");
    EXPECT_EQ(missing.headline, QStringLiteral("检材图片无法读取"));
    // An exception from outside the project's own error types has no kind of its own and gets the
    // general name.
    EXPECT_EQ(format_pdf_export_error(std::runtime_error("")).tech_detail, "Exception");

    const PdfExportErrorText security = format_pdf_export_error(RuntimeError("qpdf"));
    // The texts are compared in full, line breaks included, so a change of wording has to be made
    // here as well.
    EXPECT_EQ(security.detail, QStringLiteral("维权报告需要 qpdf 库进行防篡改加密。\n\n请在命令行执行：\n"
                                              "sudo apt-get install libqpdf29\n\n安装完成后重启本程序，再重新生成报告。"));
    EXPECT_EQ(format_pdf_export_error(IoError("无法写入报告文件 /x/r.pdf: 磁盘空间不足（No space left on device）")).detail,
              QStringLiteral("保存位置所在的磁盘已满，报告未能写入；已有的同名文件保持原样。\n\n建议您：\n"
                             "· 清理该磁盘上不再需要的文件，腾出空间后重试；\n· 或换一个磁盘或文件夹保存报告。"));
    EXPECT_EQ(format_pdf_export_error(RuntimeError("x")).detail,
              QStringLiteral("分析与比对可能已完成，但在排版或加密保存 PDF 时失败。\n\n建议您：\n· 重新选择保存路径后再试；\n"
                             "· 确认两张检材图片仍可正常打开；\n· 将下方技术信息截图发给客服协助排查。"));
}

}  // namespace
}  // namespace tessivo::report
