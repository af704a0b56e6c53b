/*
 * Turns a failed export into a headline, advice and a technical detail for the user. An exception
 * is reduced to its message and the name of its kind, and keywords in the message then pick the
 * texts. The rules are tried from top to bottom and the first match wins, so their order is part
 * of the behaviour. A message that fits no rule gets general advice.
 */
#include "report/pdf_export_error.h"

#include "utils/errors.h"
#include "utils/text_helpers.h"

namespace tessivo::report {

namespace {

// The libraries the reports are made with, and the Debian packages that
// bring them.
const QString LAYOUT_LIBRARY = QStringLiteral("QtGui");
const QString LAYOUT_INSTALL = QStringLiteral("sudo apt-get install libqt6gui6");
// The name serves both as the keyword searched for and as the word shown in the advice, so
// changing it changes which messages match. pdf_lock.cpp replaces this word in the library's own
// messages to keep them away from that rule.
const QString SECURITY_LIBRARY = QStringLiteral("qpdf");
const QString SECURITY_INSTALL = QStringLiteral("sudo apt-get install libqpdf29");

QString install_detail(const QString& first_line, const QString& command)
{
    return first_line + QStringLiteral("\n\n请在命令行执行：\n") + command +
           QStringLiteral("\n\n安装完成后重启本程序，再重新生成报告。");
}

// Case-sensitive: Latin keywords must be lower case and tested against the lowered message.
bool contains_any(const QString& text, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords)
        if (text.contains(QString::fromUtf8(keyword)))
            return true;
    return false;
}

}  // namespace

QString error_kind_name(const std::exception& error)
{
    // The pointer form of the cast gives null for exceptions of other types, such as those of the
    // standard library, which then end as "Exception".
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        switch (own->kind()) {
        case ErrorKind::NotFound: return QStringLiteral("FileNotFoundError");
        case ErrorKind::Io: return QStringLiteral("IOError");
        case ErrorKind::Value: return QStringLiteral("ValueError");
        case ErrorKind::Capacity: return QStringLiteral("CapacityError");
        case ErrorKind::Runtime: return QStringLiteral("RuntimeError");
        }
    }
    return QStringLiteral("Exception");
}

PdfExportErrorText format_pdf_export_error(const std::exception& error)
{
    return format_pdf_export_error(QString::fromUtf8(error.what()), error_kind_name(error));
}

PdfExportErrorText format_pdf_export_error(const QString& message, const QString& kind_name)
{
    PdfExportErrorText text;
    text.tech_detail = utils::strip_text(message);
    // The kind name replaces an empty message before the rules run, so it can match too: an empty
    // not-found error becomes "FileNotFoundError" and reaches the "filenotfound" rule below.
    if (text.tech_detail.isEmpty())
        text.tech_detail = kind_name;
    // Lowered for Latin keywords, so "Permission denied" and "permission denied" match alike; the
    // detail itself keeps its case.
    const QString lower = text.tech_detail.toLower();
    const QString& raw = text.tech_detail;

    // First: the other rules' keywords may well appear in the folder names
    // of the path that a full disk could not take.
    if (lower.contains(QStringLiteral("no space left on device")) || raw.contains(QStringLiteral("磁盘空间不足"))) {
        text.headline = QStringLiteral("磁盘空间不足");
        text.detail = QStringLiteral("保存位置所在的磁盘已满，报告未能写入；已有的同名文件保持原样。\n\n建议您：\n"
                                     "· 清理该磁盘上不再需要的文件，腾出空间后重试；\n"
                                     "· 或换一个磁盘或文件夹保存报告。");
    } else if (lower.contains(LAYOUT_LIBRARY.toLower())) {
        text.headline = QStringLiteral("缺少 PDF 排版组件");
        text.detail = install_detail(QStringLiteral("维权报告需要 ") + LAYOUT_LIBRARY + QStringLiteral(" 库。"),
                                     LAYOUT_INSTALL);
    } else if (lower.contains(SECURITY_LIBRARY.toLower()) || raw.contains(QStringLiteral("防篡改"))) {
        text.headline = QStringLiteral("缺少 PDF 安全组件");
        text.detail = install_detail(
            QStringLiteral("维权报告需要 ") + SECURITY_LIBRARY + QStringLiteral(" 库进行防篡改加密。"), SECURITY_INSTALL);
    } else if (contains_any(lower, {"msyh", "simsun"}) || raw.contains(QStringLiteral("中文字体"))) {
        // Font file names are tested before "permission", so a message with both "simsun" and
        // "permission" is reported as a font problem.
        text.headline = QStringLiteral("缺少系统中文字体");
        text.detail = QStringLiteral("未在 C:\\Windows\\Fonts 找到微软雅黑或宋体。\n\n请确认系统字体完整后重试。");
    } else if (lower.contains(QStringLiteral("permission"))) {
        text.headline = QStringLiteral("无法写入目标文件");
        text.detail = QStringLiteral("保存路径可能没有写入权限，或文件正被其他程序占用。\n\n"
                                     "请换一个保存位置（如「桌面」），并关闭已打开的同名 PDF 后重试。");
    } else if (lower.contains(QStringLiteral("filenotfound")) || contains_any(raw, {"不存在", "无法读取"})) {
        text.headline = QStringLiteral("检材图片无法读取");
        text.detail = QStringLiteral("原创原图或涉嫌盗图可能已被移动、重命名或删除。\n\n请重新上传两张图片后再生成报告。");
    } else {
        // No keyword matched. This advice asks the user to pass on the technical detail, which
        // holds the trimmed message or the kind name.
        text.headline = QStringLiteral("报告生成遇到异常");
        text.detail = QStringLiteral("分析与比对可能已完成，但在排版或加密保存 PDF 时失败。\n\n建议您：\n"
                                     "· 重新选择保存路径后再试；\n"
                                     "· 确认两张检材图片仍可正常打开；\n"
                                     "· 将下方技术信息截图发给客服协助排查。");
    }
    return text;
}

}  // namespace tessivo::report
