/*
 * Builds the whole notice as one HTML string and shows it in a text browser inside a card.
 * legal_compliance_html() writes the sections in reading order with the helpers above it, and the
 * constructor loads the result once; nothing changes the text afterwards. Scrolling goes through
 * LineStepScrollBar, which turns the browser's font into step sizes with the page's two static
 * functions. The bar is installed in the browser first and given its steps last.
 */
#include "gui/pages/legal_notice_page.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QScrollBar>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace tessivo::gui {

namespace {

// The closing semicolon is needed: section_heading() appends its margin-top rule straight after
// this text in the same style attribute.
const char* const SECTION_HEADING_STYLE =
    "color: #1e293b; font-size: 16px; font-weight: bold; margin-bottom: 15px; "
    "border-left: 4px solid #3b82f6; padding-left: 12px;";

// Takes the top margin in pixels as a parameter because it differs by section. The text goes in as
// markup without escaping, so a caller with plain text would have to escape it first.
QString section_heading(const QString& text, int top_margin)
{
    // Chained arg() calls fill the lowest marker left in the string each time, so the style must
    // not contain a percent sign followed by a digit. The text comes last and is not scanned
    // again. With 35 the style ends in "margin-top: 35px;".
    return QStringLiteral("<h2 style='%1 margin-top: %2px;'>%3</h2>")
        .arg(QString::fromLatin1(SECTION_HEADING_STYLE))
        .arg(top_margin)
        .arg(text);
}

const char* const LIST_STYLE = "font-size: 14px; margin-bottom: 20px; padding-left: 20px;";
const char* const ITEM_STYLE = "margin-bottom: 10px;";

QString list_item(const QString& html)
{
    // The two-argument arg() fills both markers in one pass, so a percent sign followed by a digit
    // inside the item's HTML stays as written.
    return QStringLiteral("<li style='%1'>%2</li>").arg(QString::fromLatin1(ITEM_STYLE), html);
}

// A numbered section: its heading, an opening paragraph and a list of points.
QString list_section(const QString& heading, const QString& intro, const QStringList& items)
{
    QString html = section_heading(heading, 35);
    // The intro is joined with + instead of arg(), so percent signs in it need no care.
    html += QStringLiteral("<p style='font-size: 14px; margin-bottom: 10px;'>") + intro + QStringLiteral("</p>");
    html += QStringLiteral("<ul style='%1'>").arg(QString::fromLatin1(LIST_STYLE));
    for (const QString& item : items)
        html += list_item(item);
    html += QStringLiteral("</ul>");
    return html;
}

// A vertical scroll bar whose steps follow the line spacing of a text
// widget's font. The text widget resets the page step to the viewport height
// whenever it lays out; the bar puts its own steps back each time.
class LineStepScrollBar final : public QScrollBar {
public:
    // The font source is kept by reference and must stay alive while the bar can still change its
    // steps. The page passes the browser as both source and parent.
    LineStepScrollBar(const QWidget& font_source, QWidget* parent)
        : QScrollBar(Qt::Vertical, parent), font_source_(font_source)
    {
    }

    void apply_steps()
    {
        // Measured on each call, not cached, so a changed font counts from the next step change
        // on.
        const int line_spacing = QFontMetrics(font_source_.font()).lineSpacing();
        // Each setter below reports a step change through sliderChange(), which would call this
        // method again in the middle of its work; the flag stops that.
        applying_ = true;
        setSingleStep(LegalCompliancePage::single_step_for_line_spacing(line_spacing));
        setPageStep(LegalCompliancePage::page_step_for_line_spacing(line_spacing));
        applying_ = false;
    }

protected:
    void sliderChange(SliderChange change) override
    {
        // The base class handles every change first. Only step changes made from outside are then
        // overridden; changes of value and range pass through.
        QScrollBar::sliderChange(change);
        if (change == SliderStepsChange && !applying_)
            apply_steps();
    }

private:
    const QWidget& font_source_;
    bool applying_ = false;
};

}  // namespace

QString legal_compliance_html()
{
    QString html;
    // This outer div gives the text its line height, colour and fonts, and stays open until the
    // last append before the return.
    html += QStringLiteral(
        "<div style=\"line-height: 1.8; color: #475569; "
        "font-family: 'Microsoft YaHei', 'PingFang SC', sans-serif;\">");
    html += QStringLiteral(
        "<div style='border-bottom: 2px solid #e2e8f0; padding-bottom: 20px; margin-bottom: 30px;'>"
        "<h1 style='color: #0f172a; font-size: 24px; font-weight: bold; margin: 0; letter-spacing: 1px;'>"
        "区块链电子数据保全技术与法律效力白皮书</h1></div>");

    // The first and fourth sections have one paragraph and no points, so they use
    // section_heading() directly rather than list_section().
    html += section_heading(QStringLiteral("一、技术合规节点与主体资格"), 30);
    html += QStringLiteral("<p style='font-size: 14px; margin-bottom: 20px;'>") + STUDIO_NAME +
            QStringLiteral(
                "（以下简称“本工作室”）作为<b>腾讯至信链 (ZXChain)</b>"
                " 开放生态体系下的技术合规接入节点，依法开展区块链电子数据保全技术服务。"
                "本工作室不替代司法机关作出裁判，而是通过「<b>哈希上链 + 时间戳固化 + 可信第三方存证</b>」"
                "的技术路径，为权利人提供客观、防篡改的电子证据基础材料。</p>");

    html += list_section(
        QStringLiteral("二、核心法理：认物不认人，哈希即真相"),
        QStringLiteral("区块链著作权存证的核心原则是对“数据内容在某一时刻的客观状态”进行不可篡改的固定："),
        {QStringLiteral("<b>认物不认人：</b>证据审查关注的是被保全文件的 SHA-256 指纹（哈希值）是否与争议客体一致。"
                        "因此，链上记录与主张主体的身份关联，由补充证据（如账号归属、创作底稿等）完成。"),
         QStringLiteral("<b>哈希即真相：</b>同一文件永远对应同一哈希；文件任一比特被修改，哈希即发生雪崩式变化。"
                        "链上哈希与本地原图哈希的严格一致性比对，是认定「是否同一文件」的严格技术标准。")});

    html += list_section(
        QStringLiteral("三、符合电子证据固化标准与实务参考"),
        QStringLiteral("本系统出具的存证证书及底层技术，完全符合国家相关法律法规对电子证据的采信标准："),
        {QStringLiteral("符合《中华人民共和国民法典》及《中华人民共和国电子签名法》关于电子数据的规定。"),
         QStringLiteral("符合《最高人民法院关于互联网法院审理案件若干问题的规定》第十一条：当事人提交的电子数据，"
                        "通过电子签名、可信时间戳、哈希值校验、区块链等证据收集、固定和防篡改的技术手段"
                        "或者通过电子取证存证平台认证，能够证明其真实性的，互联网法院应当确认。")});

    html += section_heading(QStringLiteral("四、极高标准的数据隐私与安全承诺"), 35);
    html += QStringLiteral(
        "<p style='font-size: 14px; margin-bottom: 40px;'>本系统采用「<b>原图不上传，哈希走云端</b>」"
        "的隐私保护架构。您的原图及设计稿文件仅在您的本地电脑内存中进行加密与哈希计算，"
        "上传至区块链的仅为无意义的数字指纹字符。本工作室及任何第三方均无法通过链上数据反向破解"
        "或获取您的原创作品内容，请放心使用。</p>");

    html += QStringLiteral(
        "<div style='text-align: center; color: #94a3b8; font-size: 12px; margin-top: 50px; "
        "padding-top: 20px; border-top: 1px dashed #e2e8f0;' align='center'>最终解释权归") +
            STUDIO_NAME + QStringLiteral("所有 · Tessivo维权系统提供技术支持</div>");
    html += QStringLiteral("</div>");
    return html;
}

LegalCompliancePage::LegalCompliancePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("legalCompliancePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("legalComplianceCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(30, 30, 30, 30);
    card_layout->setSpacing(0);

    text_browser_ = new QTextBrowser(card);
    text_browser_->setObjectName(QStringLiteral("legalComplianceBody"));
    text_browser_->setReadOnly(true);
    text_browser_->setOpenExternalLinks(true);
    text_browser_->setFrameShape(QFrame::NoFrame);
    // With no margin of the document's own, the card's 30 px on each side is the only space around
    // the text.
    text_browser_->document()->setDocumentMargin(0);
    text_browser_->setHtml(legal_compliance_html());
    // Lines wrap at the widget's width, which is why the horizontal scroll bar can stay off.
    text_browser_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* bar = new LineStepScrollBar(*text_browser_, text_browser_);
    // The browser takes ownership, copies the old bar's range, value and steps to the new one and
    // deletes the old one.
    text_browser_->setVerticalScrollBar(bar);
    text_browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card_layout->addWidget(text_browser_, 1);

    layout->addWidget(card, 1);
    // Sets the steps explicitly once, so that they don't depend on a layout pass having changed
    // them first.
    bar->apply_steps();
}

int LegalCompliancePage::single_step_for_line_spacing(int line_spacing)
{
    // A line spacing of 17 gives 51 px; a spacing of 5 would give 15 and is raised to 24. The
    // minimum applies below a spacing of 8.
    return std::max(24, 3 * line_spacing);
}

int LegalCompliancePage::page_step_for_line_spacing(int line_spacing)
{
    // Derived from the single step, so the ratio holds at the minimum too: a spacing of 17 gives 6
    // * 51 = 306 px, and the smallest page step is 6 * 24 = 144 px.
    return 6 * single_step_for_line_spacing(line_spacing);
}

}  // namespace tessivo::gui
