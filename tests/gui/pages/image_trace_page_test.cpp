// The image-tracing page as built: its widgets and first state, the console
// height rule, the inner stack and the report preview's safety rules.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "api_client/pay_api_client.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/trace_history_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/trace_thumbnail_panel.h"
#include "gui/workflows/image_trace_workflow.h"
#include "support/temp_app_dir.h"

namespace tessivo::test {
namespace {

using gui::QuarvoPage;

// A closed loopback port: nothing the page might ask leaves the machine.
const QString NO_SERVER = QStringLiteral("http://127.0.0.1:9");

// Collects link targets in document order by walking the fragments of each block, because links
// are a character format and not objects of their own. A link whose text is split into differently
// formatted fragments is listed once for each of them.
QStringList anchors_of(const QTextDocument& document)
{
    QStringList hrefs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                hrefs << it.fragment().charFormat().anchorHref();
    return hrefs;
}

class ImageTracePageTest : public ::testing::Test {
protected:
    TempAppDir dir_;
    // Comes after the temporary directory so that the directory is there while the page is built
    // and until it is destroyed.
    QuarvoPage page_{api_client::PayApiClient(NO_SERVER)};
};

TEST_F(ImageTracePageTest, AFreshPageShowsTheReadyTracePanel)
{
    EXPECT_EQ(page_.objectName(), QStringLiteral("quarvoPage"));
    EXPECT_EQ(page_.inner_stack()->currentWidget(), page_.trace_panel());
    // The two entries are the trace panel and the history page.
    EXPECT_EQ(page_.inner_stack()->count(), 2);
    EXPECT_EQ(page_.progress()->value(), 0);
    EXPECT_EQ(page_.progress()->text(), QStringLiteral("0%"));
    EXPECT_EQ(page_.console()->toPlainText(), QStringLiteral("[系统] 溯源工作站就绪，等待上传图片…"));
    EXPECT_TRUE(page_.console()->isReadOnly());
    EXPECT_EQ(page_.console()->objectName(), QStringLiteral("quarvoEngineLog"));
    // The page is neither resized nor shown in this test, so this is the limit it starts with; the
    // heights that follow from the page size have their own test below.
    EXPECT_EQ(page_.console()->maximumHeight(), 240);
    EXPECT_FALSE(page_.export_pdf_button()->isEnabled());
    EXPECT_FALSE(page_.manual_review_button()->isEnabled());
    // The page is never shown here, so isVisible() would be false for every widget. isHidden()
    // tells which ones were hidden on purpose.
    EXPECT_TRUE(page_.new_trace_button()->isHidden());
    EXPECT_TRUE(page_.preview_title()->isHidden());
    EXPECT_TRUE(page_.report_preview()->isHidden());
    EXPECT_FALSE(page_.agreement_checkbox()->isChecked());
    EXPECT_EQ(page_.agreement_checkbox()->objectName(), QStringLiteral("quarvoAgreement"));
    EXPECT_EQ(page_.start_button()->text(), QStringLiteral("启动深度溯源"));
    EXPECT_EQ(page_.start_button()->objectName(), QStringLiteral("primaryButton"));
    EXPECT_EQ(page_.export_pdf_button()->objectName(), QStringLiteral("quarvoExportPdfBtn"));
    EXPECT_EQ(page_.manual_review_button()->objectName(), QStringLiteral("quarvoManualReviewBtn"));
    EXPECT_EQ(page_.action_bar()->objectName(), QStringLiteral("quarvoActionBar"));
    EXPECT_TRUE(page_.workflow().current_report_md().isEmpty());
    EXPECT_TRUE(page_.workflow().file_path().isEmpty());
    EXPECT_TRUE(page_.workflow().last_result().empty());
    EXPECT_EQ(page_.workflow().worker(), nullptr);
    EXPECT_EQ(page_.running_trace_worker(), nullptr);
}

// The expected limits equal the page height minus 170, held between 140 and 280. 300 gives 130 and
// is raised to 140, 310 gives exactly 140, 400 gives 230, 450 gives exactly 280, and 900 gives 730
// and is cut to 280.
TEST(ImageTracePageConsole, ItsMaximumHeightFollowsThePageHeight)
{
    TempAppDir dir;
    QWidget host;
    host.resize(1000, 1000);
    // The host owns the page and deletes it when the test ends. It has no layout, so the page
    // keeps the sizes set in the loop.
    auto* page = new QuarvoPage(api_client::PayApiClient(NO_SERVER), &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (const auto& [height, expected] : std::vector<std::pair<int, int>>{
             {300, 140}, {310, 140}, {400, 230}, {450, 280}, {900, 280}}) {
        page->resize(900, height);
        QApplication::processEvents();
        // The expected numbers go with these two heights. Should the action bar or the progress
        // bar change, the test stops here instead of blaming the console rule.
        ASSERT_EQ(page->action_bar()->height(), 50);
        ASSERT_EQ(page->progress()->height(), 16);
        EXPECT_EQ(page->console()->maximumHeight(), expected) << "page height " << height;
        EXPECT_EQ(page->console()->minimumHeight(), 140);
    }
}

TEST_F(ImageTracePageTest, TheHistoryButtonAndBackRequestSwitchTheInnerStack)
{
    page_.history_button()->click();
    EXPECT_EQ(page_.inner_stack()->currentWidget(), page_.history_page());
    // The signal is emitted by the test in place of the history page, so only the connection to
    // the inner stack is under test, not the button that would send it.
    emit page_.history_page()->back_requested();
    EXPECT_EQ(page_.inner_stack()->currentWidget(), page_.trace_panel());
    page_.show_history_page();
    page_.show_trace_page();
    EXPECT_EQ(page_.inner_stack()->currentWidget(), page_.trace_panel());
}

TEST_F(ImageTracePageTest, ConsoleLinesArePlainText)
{
    // A text edit may take such a line for HTML, and log lines can hold foreign text. The tags
    // must arrive in the console as typed.
    page_.append_log(QStringLiteral("<b>bold</b> & <a href='x'>link</a>"));
    EXPECT_TRUE(page_.console()->toPlainText().endsWith(
        QStringLiteral("\n<b>bold</b> & <a href='x'>link</a>")));
    // Two blocks are the ready line and the new one, so the markup has added no paragraphs.
    EXPECT_EQ(page_.console()->document()->blockCount(), 2);
}

TEST_F(ImageTracePageTest, ThePreviewRendersNoHtmlLoadsNoResourceAndKeepsOnlyWebLinks)
{
    // A real picture is written so that the null resources below mean the page refused to load it,
    // not that there was nothing to load.
    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("secret.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    // The picture is offered twice, as an HTML tag with a bare path and as a Markdown image with a
    // file URL. The list then gives three links, of which only the https one may stay clickable.
    const QString markdown =
        QStringLiteral("## 结论\n\n<b>raw</b> <img src=\"") + picture +
        QStringLiteral("\">\n\n![pic](") + QUrl::fromLocalFile(picture).toString() +
        QStringLiteral(")\n\n- [bad](javascript:alert(1))\n- [file](file:///etc/passwd)\n"
                       "- [good](https://ok.example/p)\n");
    page_.show_report_preview(markdown);
    QTextDocument* document = page_.report_preview()->document();
    // The raw tag has to appear as readable text, which shows that HTML inside the Markdown is not
    // interpreted.
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("<b>raw</b>")));
    EXPECT_EQ(anchors_of(*document), QStringList{QStringLiteral("https://ok.example/p")});
    // Resources are looked up by URL, so both spellings of the picture's address are tried, one
    // for each way it was offered.
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, QUrl(picture)).isNull());
}

}  // namespace
}  // namespace tessivo::test
