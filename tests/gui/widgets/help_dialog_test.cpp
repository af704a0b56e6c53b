// The help dialog: the three topics, its widget tree and the body's height.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "gui/prompter.h"
#include "gui/widgets/help_dialog.h"
#include "gui/widgets/widget_constants.h"
#include "support/modal_dialog_driver.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using Dialog = CopyrightSignatureHelpDialog;

template <typename T>
T* child(const QWidget& dialog, const char* name)
{
    // findChild() searches the whole tree below the dialog and returns null when the name or the
    // type does not match, so callers check the pointer before using it.
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// The height a body holding `html` is laid out to at the body width.
double laid_out_height(const QString& html)
{
    QTextDocument document;
    // Margin and text width have to equal those of the dialog's body. With other values the lines
    // would break elsewhere and the height would not be comparable.
    document.setDocumentMargin(4);
    document.setHtml(html);
    document.setTextWidth(Dialog::BODY_WIDTH);
    return document.size().height();
}

// Builds a text whose length grows with count, so a test can pick a short or a long body. Each
// paragraph carries its index.
QString paragraphs_html(int count)
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p>第 %1 段说明文字。</p>").arg(i);
    return html;
}

TEST(HelpDialogHeight, ClampsTheLaidOutHeight)
{
    // The cases follow one rule: cut the fraction, add 12, then clamp to 200..320. 189.0 gives
    // 201, and 250.7 gives 250 + 12 = 262 where rounding would give 263. 187.9 gives 199 and is
    // raised to 200, while 400.0 gives 412 and is lowered to 320.
    const struct {
        double document_height;
        int body_height;
    } cases[] = {
        {0.0, 200},   {100.0, 200}, {187.9, 200}, {188.0, 200}, {189.0, 201},
        {250.7, 262}, {307.9, 319}, {308.0, 320}, {308.99, 320}, {400.0, 320},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::body_height_for(c.document_height), c.body_height) << c.document_height;
}

TEST(HelpDialogHeight, TheBodyIsFixedAtTheClampedHeight)
{
    for (int count : {1, 6, 12, 40}) {
        const QString html = paragraphs_html(count);
        Dialog dialog({.window_title = QStringLiteral("t"),
                       .header_title = QStringLiteral("t"),
                       .header_icon = QStringLiteral("i"),
                       .html = html});
        auto* body = child<QTextBrowser>(dialog, "copyrightSignatureHelpBody");
        ASSERT_NE(body, nullptr);
        // The expected height is worked out from a separate document with the same text, so the
        // test does not depend on the font metrics of the machine.
        const int expected = Dialog::body_height_for(laid_out_height(html));
        // Equal minimum and maximum heights are what fix the body: the dialog's layout can neither
        // stretch nor squeeze it.
        EXPECT_EQ(body->minimumHeight(), expected) << count << " paragraphs";
        EXPECT_EQ(body->maximumHeight(), expected) << count << " paragraphs";
    }
}

TEST(HelpDialogHeight, ALongBodyScrollsInsideTheCap)
{
    Dialog dialog({.window_title = QStringLiteral("t"),
                   .header_title = QStringLiteral("t"),
                   .header_icon = QStringLiteral("i"),
                   .html = paragraphs_html(60)});
    auto* body = child<QTextBrowser>(dialog, "copyrightSignatureHelpBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->maximumHeight(), 320);
    // Needed for the checks below: a child of a window that is not shown reports isVisible() as
    // false, whatever its scroll range is.
    dialog.show();
    EXPECT_EQ(body->height(), 320);
    EXPECT_TRUE(body->verticalScrollBar()->isVisible());
    // A maximum above 0 means that part of the text lies outside the 320 pixels and can be reached
    // by scrolling.
    EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
    dialog.hide();
}

// One row of the topic table: how to build the dialog and what it must then show. The texts are
// UTF-8 literals, and html points at the shared help text instead of holding a copy.
struct TopicCase {
    const char* name;
    // Takes the parent explicitly. Default arguments are not part of a function's type, so a
    // factory that can be called without a parent still fits here.
    std::function<std::unique_ptr<Dialog>(QWidget*)> make;
    const char* title;
    const char* icon;
    const QString* html;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const TopicCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state of its own. It exists to bind the tests to the TopicCase parameter.
class HelpDialogTopics : public ::testing::TestWithParam<TopicCase> {};

TEST_P(HelpDialogTopics, BuildsTheTopicUnshown)
{
    const TopicCase& c = GetParam();
    // Declared before the dialog so that it is destroyed after it. In the other order the parent
    // would delete its child first, and the unique_ptr would then delete the same dialog again.
    QWidget parent;
    const std::unique_ptr<Dialog> dialog = c.make(&parent);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &parent);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("copyrightSignatureHelpDialog"));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog->minimumWidth(), 480);

    auto* icon = child<QLabel>(*dialog, "copyrightSignatureHelpIcon");
    auto* title = child<QLabel>(*dialog, "copyrightSignatureHelpTitle");
    auto* body = child<QTextBrowser>(*dialog, "copyrightSignatureHelpBody");
    auto* ok = child<QPushButton>(*dialog, "copyrightSignatureHelpOkBtn");
    // Checks the four pointers at once and stops here if one is null, because all of them are
    // dereferenced below.
    ASSERT_TRUE(icon && title && body && ok);
    EXPECT_EQ(icon->text(), QString::fromUtf8(c.icon));
    EXPECT_TRUE(icon->pixmap().isNull());
    // The dialog has not been shown, so no layout pass has set this size. It comes from the
    // label's own fixed size, which the next line confirms.
    EXPECT_EQ(icon->size(), QSize(40, 40));
    EXPECT_EQ(icon->minimumSize(), icon->maximumSize());
    EXPECT_EQ(icon->alignment(), Qt::AlignCenter);
    EXPECT_EQ(title->text(), dialog->windowTitle());
    // Qt rewrites HTML when it exports it, so the source text cannot be compared directly. A
    // reference browser with the same margin takes the same text through the same conversion, and
    // the two results are compared.
    EXPECT_EQ(body->toHtml(), [&] {
        QTextBrowser reference;
        reference.document()->setDocumentMargin(4);
        reference.setHtml(*c.html);
        return reference.toHtml();
    }());
    // A click on a link must not hand the address to the system's browser.
    EXPECT_FALSE(body->openExternalLinks());
    EXPECT_EQ(body->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(body->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(body->document()->documentMargin(), 4);
    EXPECT_EQ(ok->text(), QStringLiteral("我知道了"));
    // As the default button it is also pressed by Enter.
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->minimumHeight(), 44);
    EXPECT_EQ(ok->cursor().shape(), Qt::PointingHandCursor);
}

// Runs the test once for each factory. The lambda supplies the last part of the test name, as in
// Factories/HelpDialogTopics.BuildsTheTopicUnshown/ExtractEvidence, so the names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Factories, HelpDialogTopics,
    ::testing::Values(
        TopicCase{"WatermarkSignature", &Dialog::for_watermark_signature, "版权签名说明", "💡",
                  &COPYRIGHT_SIGNATURE_HELP_HTML},
        TopicCase{"BlockchainEvidence", &Dialog::for_blockchain_evidence, "至信链存证说明", "🔗",
                  &BLOCKCHAIN_EVIDENCE_HELP_HTML},
        TopicCase{"ExtractEvidence", &Dialog::for_extract_evidence, "最佳举证姿势说明", "i",
                  &EXTRACT_EVIDENCE_HELP_HTML}),
    [](const ::testing::TestParamInfo<TopicCase>& info) { return std::string(info.param.name); });

// Each of the four texts must be named: leaving one out does not compile.
template <typename... Given>
concept BuildsContent = requires(Given... given) { HelpDialogContent{given...}; };

TEST(HelpDialogContentTexts, AllFourHaveNoDefault)
{
    static_assert(!std::is_default_constructible_v<HelpDialogContent>);
    // This is what enforces the rule: a member left out of the braces is initialised from {}, and
    // that needs a default constructor.
    static_assert(!std::is_default_constructible_v<RequiredText>);
    // Inside the concept an invalid initialiser is a failed requirement, so it yields false here
    // instead of a compile error.
    static_assert(!BuildsContent<QString, QString, QString>, "html left out");
    static_assert(!BuildsContent<QString>, "only the window title");
    // The counterpart to the lines above: with all four texts the same expression is valid, so the
    // false results really come from the missing ones.
    static_assert(BuildsContent<QString, QString, QString, QString>);
    const HelpDialogContent content{.window_title = QStringLiteral("w"),
                                    .header_title = QStringLiteral("h"),
                                    .header_icon = QStringLiteral("i"),
                                    .html = QStringLiteral("<p>x</p>")};
    EXPECT_EQ(content.header_title.value, QStringLiteral("h"));
}

TEST(HelpDialogLayout, ColumnHeaderBodyButton)
{
    // Called without a parent, so the unique_ptr is the dialog's only owner.
    const auto dialog = Dialog::for_extract_evidence();
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    // qobject_cast returns null for another kind of layout, so the ASSERT below checks the type as
    // well as the presence.
    auto* root = qobject_cast<QVBoxLayout*>(dialog->layout());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->contentsMargins(), QMargins(24, 20, 24, 20));
    EXPECT_EQ(root->spacing(), 16);
    ASSERT_EQ(root->count(), 3);
    auto* header = qobject_cast<QHBoxLayout*>(root->itemAt(0)->layout());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->spacing(), 12);
    ASSERT_EQ(header->count(), 3);
    EXPECT_EQ(header->itemAt(0)->widget()->objectName(), QStringLiteral("copyrightSignatureHelpIcon"));
    EXPECT_EQ(header->itemAt(0)->alignment(), Qt::AlignTop);
    EXPECT_EQ(header->itemAt(1)->widget()->objectName(), QStringLiteral("copyrightSignatureHelpTitle"));
    EXPECT_EQ(header->itemAt(1)->alignment(), Qt::AlignVCenter);
    // The third item is empty space. It takes up the spare width, so the icon and title stay
    // together at the left.
    EXPECT_NE(header->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(root->itemAt(1)->widget()->objectName(), QStringLiteral("copyrightSignatureHelpBody"));
    EXPECT_EQ(root->itemAt(2)->widget()->objectName(), QStringLiteral("copyrightSignatureHelpOkBtn"));
}

TEST(HelpDialogRun, TheButtonAcceptsAndEscapeRejects)
{
    const struct {
        const char* name;
        // Queues one reaction on the driver and does not act on the dialog itself, since no dialog
        // is running at that moment.
        std::function<void(test::ModalDialogDriver&)> answer;
        int result;
    } cases[] = {
        {"button", [](test::ModalDialogDriver& d) { d.answer_click(QStringLiteral("我知道了")); },
         QDialog::Accepted},
        {"escape", [](test::ModalDialogDriver& d) { d.answer_close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = Dialog::for_watermark_signature();
        // The driver must exist and have its answer queued before exec_dialog(), which blocks in
        // its own event loop until the dialog is closed.
        test::ModalDialogDriver driver;
        c.answer(driver);
        EXPECT_EQ(prompter().exec_dialog(*dialog), c.result);
        // The full list is compared, so a second modal window during the run would fail the test
        // too.
        EXPECT_EQ(driver.seen_titles(), QStringList{QStringLiteral("版权签名说明")});
    }
}

}  // namespace
}  // namespace tessivo::gui
