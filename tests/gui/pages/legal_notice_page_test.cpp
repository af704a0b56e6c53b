// The legal notice page: its text, that it is read-only and wraps, and its
// scroll steps.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "gui/pages/legal_notice_page.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

// The tests that need a page build their own, so no page state passes between them. Text and flags
// can be read at once, while the width and live scroll bar tests show the page and run the event
// loop first, because bar visibility and steps depend on a finished layout. The step functions are
// static and checked on plain numbers; the last test then feeds them the browser's current line
// spacing and compares the bar with the result.
TEST(LegalNoticePage, ShowsTheWhitePaperWithItsFourSectionsAndFooter)
{
    LegalCompliancePage page;
    EXPECT_EQ(page.objectName(), "legalCompliancePage");
    QTextBrowser* browser = page.text_browser();
    EXPECT_EQ(browser->objectName(), "legalComplianceBody");
    const QString text = browser->toPlainText();
    const QStringList in_order = {
        QStringLiteral("区块链电子数据保全技术与法律效力白皮书"),
        QStringLiteral("一、技术合规节点与主体资格"),
        STUDIO_NAME + QStringLiteral("（以下简称“本工作室”）作为腾讯至信链 (ZXChain) 开放生态体系下"),
        QStringLiteral("二、核心法理：认物不认人，哈希即真相"),
        QStringLiteral("认物不认人：证据审查关注的是"),
        QStringLiteral("哈希即真相：同一文件永远对应同一哈希"),
        QStringLiteral("三、符合电子证据固化标准与实务参考"),
        QStringLiteral("《最高人民法院关于互联网法院审理案件若干问题的规定》第十一条"),
        QStringLiteral("四、极高标准的数据隐私与安全承诺"),
        QStringLiteral("原图不上传，哈希走云端"),
        QStringLiteral("最终解释权归") + STUDIO_NAME + QStringLiteral("所有 · Tessivo维权系统提供技术支持"),
    };
    // Each search starts where the last match ended, so the phrases must come in this order. A
    // missing phrase leaves the start where it was, and the later ones are still checked.
    qsizetype from = 0;
    for (const QString& part : in_order) {
        const qsizetype at = text.indexOf(part, from);
        EXPECT_GE(at, 0) << part.toStdString();
        if (at >= 0)
            from = at + part.size();
    }
    // An empty name would shrink the phrases built from it to their fixed parts, which the search
    // above could still find.
    EXPECT_FALSE(STUDIO_NAME.isEmpty());
    // Tags are gone from the plain text, so links and images are looked for in the HTML. The space
    // after "<a" keeps longer tag names from matching.
    EXPECT_FALSE(legal_compliance_html().contains("<a ", Qt::CaseInsensitive));
    EXPECT_FALSE(legal_compliance_html().contains("<img", Qt::CaseInsensitive));
}

TEST(LegalNoticePage, TextCanBeSelectedButNotChanged)
{
    LegalCompliancePage page;
    QTextBrowser* browser = page.text_browser();
    EXPECT_TRUE(browser->isReadOnly());
    EXPECT_TRUE(browser->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QString before = browser->toPlainText();
    page.show();
    browser->setFocus();
    QTest::keyClicks(browser, QStringLiteral("xyz"));
    EXPECT_EQ(browser->toPlainText(), before);
}

TEST(LegalNoticePage, WrapsAtAnyWidthWithoutAHorizontalScrollBar)
{
    LegalCompliancePage page;
    // Narrow enough to force wrapping and short enough that the wrapped text must overflow
    // downwards, which the visible vertical bar confirms.
    page.resize(240, 300);
    page.show();
    QApplication::processEvents();
    QTextBrowser* browser = page.text_browser();
    EXPECT_EQ(browser->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(browser->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_FALSE(browser->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(browser->verticalScrollBar()->isVisible());
}

TEST(LegalNoticePage, ScrollStepsFollowTheLineSpacing)
{
    struct Case {
        int line_spacing;
        int single;
        int page;
    };
    // A single step is three line spacings but at least 24, and a page step is six single steps:
    // 20 gives 60 and 360, 6 would give 18 and is raised to 24, 8 lands exactly on 24, and 9 gives
    // 27 and 162.
    for (const Case& item : std::vector<Case>{{20, 60, 360}, {6, 24, 144}, {8, 24, 144}, {9, 27, 162}}) {
        EXPECT_EQ(LegalCompliancePage::single_step_for_line_spacing(item.line_spacing), item.single);
        EXPECT_EQ(LegalCompliancePage::page_step_for_line_spacing(item.line_spacing), item.page);
    }
}

// The browser resets its page step whenever it lays out; the page's steps
// hold through resizes and follow a new font.
TEST(LegalNoticePage, ScrollBarKeepsItsStepsThroughResizesAndFontChanges)
{
    LegalCompliancePage page;
    page.resize(600, 400);
    page.show();
    QApplication::processEvents();
    QTextBrowser* browser = page.text_browser();
    auto expect_steps = [&](const char* when) {
        // Read from the font on each call, so the same check serves before and after the font
        // change.
        const int spacing = QFontMetrics(browser->font()).lineSpacing();
        EXPECT_EQ(browser->verticalScrollBar()->singleStep(),
                  LegalCompliancePage::single_step_for_line_spacing(spacing)) << when;
        EXPECT_EQ(browser->verticalScrollBar()->pageStep(),
                  LegalCompliancePage::page_step_for_line_spacing(spacing)) << when;
    };
    expect_steps("shown");
    page.resize(700, 300);
    QApplication::processEvents();
    expect_steps("resized");
    QFont big = browser->font();
    big.setPixelSize(30);
    browser->setFont(big);
    page.resize(720, 320);
    QApplication::processEvents();
    expect_steps("bigger font");
    // A bound that does not go through the step functions: three lines of a 30 px font need at
    // least 90.
    EXPECT_GE(browser->verticalScrollBar()->singleStep(), 3 * 30);
}

}  // namespace
}  // namespace tessivo::gui
