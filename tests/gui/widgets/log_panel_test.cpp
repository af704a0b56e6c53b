// The run log: its layout, plain lines (never markup) and red warning lines.
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/widgets/log_panel.h"
#include "gui/widgets/soft_shadow_effect.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

// The same colour that warning_markup() writes as #D9363E. The two have to change together.
const QColor kRed(0xD9, 0x36, 0x3E);

// Returns one entry for each text block of the console. A new panel already holds its start-up
// line, so text added by a test begins at index 1.
QStringList paragraphs(const LogPanel& panel)
{
    QStringList result;
    const QTextDocument* document = panel.console()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        result.append(block.text());
    return result;
}

QTextBlock last_block(const LogPanel& panel)
{
    return panel.console()->document()->lastBlock();
}

// True when every fragment of the block has the given foreground (or, for
// an invalid colour, no foreground of its own).
bool block_coloured(const QTextBlock& block, const QColor& colour)
{
    // Records whether the block had a fragment at all. An empty block would otherwise pass as red,
    // since no fragment contradicts it. With an invalid colour an empty block does pass, as it has
    // no foreground.
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        any = true;
        if (!colour.isValid()) {
            // Asks whether the property is set instead of comparing colours: an unset foreground
            // reads back as black and could not be told from one set to black.
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                return false;
        } else if (format.foreground().color() != colour) {
            return false;
        }
    }
    return any || !colour.isValid();
}

TEST(LogPanel, IsBuiltWithItsNamesSizesAndFirstLine)
{
    LogPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("logPanel"));
    EXPECT_EQ(panel.minimumHeight(), 160);
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(panel.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    auto* layout = qobject_cast<QVBoxLayout*>(panel.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 8, 0, 0));
    EXPECT_EQ(layout->spacing(), 8);
    ASSERT_EQ(layout->count(), 2);
    auto* title = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->objectName(), QStringLiteral("logTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("运行日志"));
    // Only the console has a stretch factor here, so it receives the spare height when the panel
    // grows and the title keeps its own.
    EXPECT_EQ(layout->stretch(1), 1);

    QTextEdit* console = panel.console();
    EXPECT_EQ(layout->itemAt(1)->widget(), console);
    EXPECT_EQ(console->objectName(), QStringLiteral("logConsole"));
    EXPECT_TRUE(console->isReadOnly());
    EXPECT_EQ(console->minimumHeight(), 100);
    EXPECT_EQ(console->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(console->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(console->verticalScrollBar()->singleStep(), 16);
    EXPECT_EQ(console->verticalScrollBar()->pageStep(), 80);
    EXPECT_EQ(panel.graphicsEffect(), nullptr) << "the shadow sits on the console";
    auto* shadow = dynamic_cast<SoftShadowEffect*>(console->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->shadow().offset_y, 2);
    EXPECT_EQ(shadow->shadow().alpha, 20);

    // Comparing the whole list shows that there is exactly one start-up line and no empty
    // paragraph before it.
    EXPECT_EQ(paragraphs(panel), QStringList{QStringLiteral("[系统] 引擎初始化完成，等待操作...")});
}

TEST(LogPanel, WarningMarkupEscapesAmpersandFirst)
{
    // If < were replaced before &, "a<b" would become a&lt;b and then a&amp;lt;b, and the reader
    // would see the entity's letters. Quotes stay as they are because the message is element text,
    // not an attribute value.
    const struct {
        const char* message;
        const char* markup;
    } cases[] = {
        {"a<b & c>d", "<span style=\"color:#D9363E;\">a&lt;b &amp; c&gt;d</span>"},
        {"&lt;", "<span style=\"color:#D9363E;\">&amp;lt;</span>"},
        {"", "<span style=\"color:#D9363E;\"></span>"},
        {"[警告] \"quoted\" 'x'", "<span style=\"color:#D9363E;\">[警告] \"quoted\" 'x'</span>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogPanel::warning_markup(QString::fromUtf8(c.message)), QString::fromUtf8(c.markup));
}

TEST(LogPanel, WarningsShowTheirTextLiterallyInRed)
{
    // These messages pass through warning_markup() and Qt's HTML parser and must come out
    // unchanged. The exception is the line break, which HTML treats as a space, so a warning stays
    // one paragraph.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"a<b & c>d", "a<b & c>d"},
        {"&lt;", "&lt;"},
        {"[警告] 请先选择图片", "[警告] 请先选择图片"},
        {"<b>not bold</b>", "<b>not bold</b>"},
        {"line one\nline two", "line one line two"},  // one paragraph
    };
    for (const auto& c : cases) {
        // A new panel for each case, so the warning is the second paragraph: index 1 of 2.
        LogPanel panel;
        panel.append_warning(QString::fromUtf8(c.message));
        const QStringList lines = paragraphs(panel);
        ASSERT_EQ(lines.size(), 2) << c.message;
        EXPECT_EQ(lines.at(1), QString::fromUtf8(c.shown));
        EXPECT_TRUE(block_coloured(last_block(panel), kRed)) << c.message;
    }
}

TEST(LogPanel, PlainLinesStayPlainText)
{
    // Unlike a warning, a plain message keeps its line breaks: "first\nsecond" becomes two
    // paragraphs, and an empty message adds an empty one. That is why shown is a list.
    const struct {
        const char* message;
        QStringList shown;
    } cases[] = {
        {"[存证] 上链成功", {"[存证] 上链成功"}},
        {"<b>server says</b> hi", {"<b>server says</b> hi"}},
        {"<span style=\"color:red\">x</span>", {"<span style=\"color:red\">x</span>"}},
        {"<img src=\"file:///etc/passwd\">", {"<img src=\"file:///etc/passwd\">"}},
        {"a & b &amp; c", {"a & b &amp; c"}},
        {"first\nsecond", {"first", "second"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        LogPanel panel;
        panel.append(QString::fromUtf8(c.message));
        const QStringList lines = paragraphs(panel);
        // mid(1) leaves out the start-up line, so exactly the paragraphs added by append() are
        // compared.
        EXPECT_EQ(lines.mid(1), c.shown) << c.message;
        EXPECT_FALSE(last_block(panel).charFormat().font().bold());
        // An <img> tag read as markup would become an image fragment instead of text, and its file
        // could be loaded. The tag must stay ordinary characters.
        for (auto it = last_block(panel).begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().isImageFormat()) << c.message;
    }
}

TEST(LogPanel, APlainLineAfterAWarningIsNotRed)
{
    // Alternates the two kinds because text inserted into a QTextEdit can take over the format
    // before it, which would carry the red into the next plain line.
    LogPanel panel;
    panel.append_warning(QStringLiteral("[警告] 已有任务在运行"));
    panel.append(QStringLiteral("[注入] 开始处理"));
    panel.append_warning(QStringLiteral("[错误] 失败"));
    panel.append(QStringLiteral("[系统] 已取消"));
    const QTextDocument* document = panel.console()->document();
    // The start-up line plus the four added ones. The count is fatal because red[] below has
    // exactly five entries.
    ASSERT_EQ(document->blockCount(), 5);
    const bool red[] = {false, true, false, true, false};
    int i = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++i) {
        EXPECT_EQ(block_coloured(block, kRed), red[i]) << "paragraph " << i;
        if (!red[i]) {
            // Stricter than not red: a plain paragraph must carry no foreground of its own, so
            // that it follows the console's style.
            EXPECT_TRUE(block_coloured(block, QColor())) << "paragraph " << i;
        }
    }
}

// A shown panel with enough lines to scroll.
class LogPanelScrolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Size and visibility come first, because the scroll range depends on the viewport's real
        // height.
        panel.resize(400, 260);
        panel.show();
        for (int i = 0; i < 60; ++i)
            panel.append(QStringLiteral("[注入] 行 %1").arg(i));
        QCoreApplication::processEvents();
        // Guards the tests below. With nothing to scroll, value and maximum are both 0, so
        // at_end() would be true whatever the panel did.
        ASSERT_GT(bar()->maximum(), 0);
    }

    QScrollBar* bar() const { return panel.console()->verticalScrollBar(); }
    bool at_end() const { return bar()->value() == bar()->maximum(); }
    // Lets posted layout and resize events run, so that the scroll bar is read after the panel has
    // reacted to them.
    void settle() { QCoreApplication::processEvents(); }

    LogPanel panel;
};

TEST_F(LogPanelScrolling, NewLinesScrollIntoViewAtTheEnd)
{
    EXPECT_TRUE(at_end());
    // Both ways of adding a line are used, since plain text and markup must follow the end alike.
    panel.append(QStringLiteral("[注入] 再一行"));
    panel.append_warning(QStringLiteral("[警告] 再一行"));
    settle();
    EXPECT_TRUE(at_end());
}

TEST_F(LogPanelScrolling, AViewTheUserScrolledUpStaysWhereItIs)
{
    // triggerAction() acts like a user's own scrolling and also emits actionTriggered, which a
    // plain setValue() does not.
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    panel.append(QStringLiteral("[注入] 再一行"));
    panel.append_warning(QStringLiteral("[警告] 再一行"));
    // The new height changes the scroll range too, and that must not pull the view down any more
    // than a new line does.
    panel.resize(400, 200);
    settle();
    EXPECT_EQ(bar()->value(), 0);

    // Scrolling back down to the end follows again.
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    panel.append_warning(QStringLiteral("[警告] 最后"));
    settle();
    EXPECT_TRUE(at_end());
}

TEST_F(LogPanelScrolling, KeepsFollowingWhenThePanelGetsShorter)
{
    // A page switch gives the panel another share of the work area.
    panel.resize(400, 180);
    settle();
    // A lower viewport raises the scroll bar's maximum, so the old value is no longer the end. The
    // view has to move with it.
    EXPECT_TRUE(at_end());
    panel.append(QStringLiteral("[单次存证] 新的一行"));
    settle();
    EXPECT_TRUE(at_end());
}

TEST_F(LogPanelScrolling, KeepsFollowingAcrossHideAndShow)
{
    // Pages without the log hide it; lines still arrive meanwhile.
    panel.hide();
    for (int i = 0; i < 30; ++i)
        panel.append(QStringLiteral("[存证] 隐藏时的行 %1").arg(i));
    // The width changes while the panel is hidden as well. Qt delivers the resize when the widget
    // is shown, so the new lines and the new wrapping have to be caught up with together.
    panel.resize(300, 200);
    panel.show();
    settle();
    EXPECT_TRUE(at_end());
    // The view must still follow after it has been caught up, not just jump to the end once on
    // show.
    panel.append_warning(QStringLiteral("[错误] 请查看下方日志"));
    settle();
    EXPECT_TRUE(at_end());
}

TEST_F(LogPanelScrolling, AScrolledUpViewStaysUpAcrossHideAndShow)
{
    // The scroll happens before hiding, so the panel has to remember across hide and show that it
    // was not at the end.
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    panel.hide();
    panel.append(QStringLiteral("[存证] 隐藏时的行"));
    panel.show();
    settle();
    // Checks a line added after the show as well: coming back into view must not switch following
    // on again.
    panel.append(QStringLiteral("[存证] 显示后的行"));
    settle();
    EXPECT_EQ(bar()->value(), 0);
}

}  // namespace
}  // namespace tessivo::gui
