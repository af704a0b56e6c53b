// The two hints of the single-image evidence page: what they show, and what
// each way of closing them does to the page behind.
#include "gui/dialogs/copyright_signature_required_dialog.h"
#include "gui/dialogs/drop_zone_host.h"
#include "gui/dialogs/evidence_image_required_dialog.h"
#include "gui/dialogs/signature_input_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "gui/widgets/drop_zone.h"
#include "support/fake_prompter.h"
#include "support/modal_dialog_driver.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;
using test::ModalDialogDriver;

// A missing label gives a marker text instead of a null dereference, so the failed comparison
// names the object that was not found.
QString label_text(QDialog& dialog, const char* object_name)
{
    auto* label = dialog.findChild<QLabel*>(object_name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(object_name);
}

// Returns the first button with exactly this text, or null when there is none.
QPushButton* button_named(QDialog& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A page with a drop zone, as the image hint expects of its parent.
class PageWithDropZone : public QWidget, public DropZoneHost {
public:
    // Focus starts on the line edit, so a later focus on the drop zone can only come from the
    // prompt. The page need not be shown: focusWidget() reports the child that last asked for
    // focus, even in a hidden window.
    PageWithDropZone()
    {
        auto* layout = new QVBoxLayout(this);
        other_ = new QLineEdit(this);
        zone_ = new DropZone(QString(), QString(), {.single_file = true, .parent = this});
        layout->addWidget(other_);
        layout->addWidget(zone_);
        other_->setFocus();
    }
    // This is how the prompt reaches the zone through its parent, without knowing the page's
    // class.
    DropZone* drop_zone() const override { return zone_; }
    QLineEdit* other() const { return other_; }

private:
    DropZone* zone_ = nullptr;
    QLineEdit* other_ = nullptr;
};

// Four ways out of a dialog; each must end the prompt the same way.
struct CloseWay {
    // The name becomes the suffix of the generated test name, so it must keep to letters, digits
    // and underscores.
    const char* name;
    // Gets the dialog under test, closes it and returns its result code.
    std::function<int(QDialog&)> action;
};

// Without this, GoogleTest would print the parameter as raw bytes.
void PrintTo(const CloseWay& c, std::ostream* os) { *os << c.name; }

// QDialog answers Enter by clicking its default button, but just when that button is visible,
// hence the show() first.
const CloseWay CLOSE_BY_ENTER{"enter", [](QDialog& d) {
                                  d.show();
                                  QTest::keyClick(&d, Qt::Key_Return);
                                  return d.result();
                              }};
// QDialog turns Escape into reject(), so the result is Rejected.
const CloseWay CLOSE_BY_ESCAPE{"escape", [](QDialog& d) {
                                   d.show();
                                   QTest::keyClick(&d, Qt::Key_Escape);
                                   return d.result();
                               }};
// The close event of a visible QDialog calls reject(); a hidden one would skip that, so show() has
// to come first.
const CloseWay CLOSE_BY_WINDOW{"window_close", [](QDialog& d) {
                                   d.show();
                                   d.close();
                                   return d.result();
                               }};

// ------------------------------------------------------------- image hint

TEST(EvidenceImageRequiredDialog, ShowsItsTexts)
{
    EvidenceImageRequiredDialog dialog;
    EXPECT_EQ(dialog.objectName(), "evidenceImageRequiredDialog");
    EXPECT_EQ(dialog.windowTitle(), "请添加图片");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumWidth(), 420);
    // The picture character lies above U+FFFF and takes two UTF-16 units in a QString, so it is
    // converted from a UTF-32 literal.
    EXPECT_EQ(label_text(dialog, "evidenceImageRequiredIcon"), QString::fromUcs4(U"\U0001F5BC"));
    EXPECT_EQ(label_text(dialog, "evidenceImageRequiredHeadline"), "请先添加待存证图片");
    EXPECT_EQ(label_text(dialog, "evidenceImageRequiredDetail"),
              "将 1 张原创作品拖入页面上方的虚线拖放区，或点击该区域从本地选择图片文件，然后再提交上链存证。");
    auto* ok = dialog.findChild<QPushButton*>("evidenceImageRequiredOkBtn");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "我知道了");
    // The default button is what makes the Enter way out work in the closing tests below.
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->minimumHeight(), 44);
}

// Runs once per way of closing. The three shared ways come from the constants above, and the
// button differs between the two dialogs.
class ImageHintClosing : public ::testing::TestWithParam<CloseWay> {};

TEST_P(ImageHintClosing, EveryWayOutFocusesTheDropZone)
{
    PageWithDropZone page;
    FakePrompter prompter;
    // The answer is queued before prompt(), because the dialog is opened and closed inside that
    // call.
    prompter.answer_dialog(GetParam().action);
    EvidenceImageRequiredDialog::prompt(&page);
    // An assertion rather than an expectation, since the next line reads the first element.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "请添加图片");
    EXPECT_EQ(page.focusWidget(), page.drop_zone());
}

// The last argument names the instances, for example
// Ways/ImageHintClosing.EveryWayOutFocusesTheDropZone/ok_button.
INSTANTIATE_TEST_SUITE_P(
    Ways, ImageHintClosing,
    ::testing::Values(CloseWay{"ok_button", [](QDialog& d) {
                                   // click() works on an enabled button even while the dialog is
                                   // hidden, so no show() is needed here.
                                   button_named(d, "我知道了")->click();
                                   return d.result();
                               }},
                      CLOSE_BY_ENTER, CLOSE_BY_ESCAPE, CLOSE_BY_WINDOW),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceImageRequiredDialog, ParentWithoutDropZoneOrNoParentMovesNoFocus)
{
    // A plain widget does not implement DropZoneHost, so the prompt finds no zone to focus and
    // must leave the page's focus alone.
    QWidget plain;
    auto* edit = new QLineEdit(&plain);
    edit->setFocus();
    FakePrompter prompter;
    // One queued answer for each of the two prompts below.
    prompter.answer_dialog(QDialog::Accepted).answer_dialog(QDialog::Accepted);
    EvidenceImageRequiredDialog::prompt(&plain);
    EvidenceImageRequiredDialog::prompt(nullptr);
    EXPECT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(plain.focusWidget(), edit);
}

// Runs the dialog's real modal loop. The driver has to be armed before prompt(), which does not
// return until the dialog is closed.
TEST(EvidenceImageRequiredDialog, RealModalRunClosesWithItsButton)
{
    PageWithDropZone page;
    page.show();
    ModalDialogDriver driver;
    driver.answer_click("我知道了");
    EvidenceImageRequiredDialog::prompt(&page);
    EXPECT_EQ(driver.seen_titles(), QStringList{"请添加图片"});
    EXPECT_EQ(page.focusWidget(), page.drop_zone());
}

// ------------------------------------------------------------- signature hint

class FakeSignaturePage : public QWidget, public SignatureInputHost {
public:
    // Starts in the state that leads to the hint: box ticked, input empty, focus on a third
    // widget. Any later change of tick, focus or mark is then the prompt's doing.
    FakeSignaturePage()
    {
        auto* layout = new QVBoxLayout(this);
        check_ = new QCheckBox(QStringLiteral("注入专属版权签名"), this);
        input_ = new QLineEdit(this);
        other_ = new QLineEdit(this);
        layout->addWidget(check_);
        layout->addWidget(input_);
        layout->addWidget(other_);
        // Connected before the box is ticked, so input and box agree from the start. Unticking
        // later disables the input, which shows that the prompt acted through the checkbox and its
        // signal.
        QObject::connect(check_, &QCheckBox::toggled, input_, &QLineEdit::setEnabled);
        check_->setChecked(true);
        other_->setFocus();
    }
    QWidget* signature_host_widget() override { return this; }
    QAbstractButton* signature_check() const override { return check_; }
    QLineEdit* signature_input() const override { return input_; }
    // Collects the texts instead of showing them, so a test can check both how many were set and
    // what they said.
    void set_status(const QString& text) override { statuses << text; }

    QCheckBox* check_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLineEdit* other_ = nullptr;
    QStringList statuses;
};

TEST(CopyrightSignatureRequiredDialog, ShowsItsTextsAndStartsWithoutAnUntickChoice)
{
    CopyrightSignatureRequiredDialog dialog;
    EXPECT_EQ(dialog.objectName(), "copyrightSignatureHintDialog");
    EXPECT_EQ(dialog.windowTitle(), "请填写版权签名");
    EXPECT_EQ(dialog.minimumWidth(), 460);
    EXPECT_FALSE(dialog.uncheck_signature());
    EXPECT_EQ(label_text(dialog, "copyrightSignatureHintIcon"), "!");
    EXPECT_EQ(label_text(dialog, "copyrightSignatureHintHeadline"), "请填写专属版权签名");
    // Pins just the opening of the text; what follows the last comma is left open.
    EXPECT_TRUE(label_text(dialog, "copyrightSignatureHintDetail")
                    .startsWith("您已勾选「注入专属版权签名」，请在下方输入框填写您的专属标识后再提交。"
                                "若暂不需要自定义签名，可取消勾选，"));
    QPushButton* uncheck = button_named(dialog, "取消勾选");
    QPushButton* fill_in = button_named(dialog, "去填写");
    // Stops here if either button is missing, since both are dereferenced below.
    ASSERT_TRUE(uncheck && fill_in);
    EXPECT_EQ(uncheck->objectName(), "secondaryButton");
    EXPECT_EQ(fill_in->objectName(), "primaryButton");
    EXPECT_TRUE(fill_in->isDefault());
    // Enter must lead to filling in the signature, not to dropping it.
    EXPECT_FALSE(uncheck->isDefault());
}

TEST(CopyrightSignatureRequiredDialog, UntickChoiceUnticksTheBoxAndSaysTheDefaultIsUsed)
{
    FakeSignaturePage page;
    FakePrompter prompter;
    // Presses the button by its text, the one way out that changes the page's choice.
    prompter.answer_dialog_click("取消勾选");
    CopyrightSignatureRequiredDialog::prompt(page);

    EXPECT_FALSE(page.check_->isChecked());
    EXPECT_FALSE(page.input_->isEnabled());  // the page's own toggled handling ran
    ASSERT_EQ(page.statuses.size(), 1);
    EXPECT_TRUE(page.statuses[0].startsWith("已取消专属签名 · ")) << page.statuses[0].toStdString();
    // An unticked signature needs no input, so the field must not be marked and the focus stays
    // where it was. A property that was never set also reads as false here.
    EXPECT_FALSE(page.input_->property("invalid").toBool());
    EXPECT_EQ(page.focusWidget(), page.other_);
}

class SignatureHintFillIn : public ::testing::TestWithParam<CloseWay> {};

// The counterpart of the untick test: the box stays ticked, no status is set, and the empty input
// gets both the focus and the mark.
TEST_P(SignatureHintFillIn, EveryOtherWayOutFocusesAndMarksTheInput)
{
    FakeSignaturePage page;
    FakePrompter prompter;
    prompter.answer_dialog(GetParam().action);
    CopyrightSignatureRequiredDialog::prompt(page);

    EXPECT_TRUE(page.check_->isChecked());
    // A status text belongs to the untick choice and must not appear for the other ways out.
    EXPECT_TRUE(page.statuses.isEmpty());
    EXPECT_EQ(page.focusWidget(), page.input_);
    EXPECT_TRUE(page.input_->property("invalid").toBool());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SignatureHintFillIn,
    ::testing::Values(CloseWay{"fill_in_button", [](QDialog& d) {
                                   button_named(d, "去填写")->click();
                                   return d.result();
                               }},
                      CLOSE_BY_ENTER, CLOSE_BY_ESCAPE, CLOSE_BY_WINDOW),
    [](const auto& info) { return std::string(info.param.name); });

// The first prompt starts near 0 ms and its timer ends near 2400 ms. The second prompt comes at
// about 1000 ms, and its own timer would end near 3400 ms. Reading the mark at about 2000 and 2800
// ms therefore shows which of the two timers clears it.
TEST(CopyrightSignatureRequiredDialog, MarkDisappearsTwoPointFourSecondsAfterTheFirstClosing)
{
    FakeSignaturePage page;
    FakePrompter prompter;
    prompter.answer_dialog(QDialog::Accepted).answer_dialog(QDialog::Accepted);
    QElapsedTimer clock;
    clock.start();
    CopyrightSignatureRequiredDialog::prompt(page);
    QTest::qWait(1000);
    // The second closing marks the input again but must not extend the first timer. The wait that
    // follows is measured from the clock's start, so time spent in the prompts is not added on
    // top, and it cannot become negative.
    CopyrightSignatureRequiredDialog::prompt(page);
    // Still marked well before the first timer ends...
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 2000 - clock.elapsed())));
    // Read before the clock is checked, so a clock still under the limit proves the value was
    // taken in time.
    const bool marked = page.input_->property("invalid").toBool();
    // A machine too busy to run the event loop on time cannot tell the
    // timers apart: the case says nothing then, rather than fail.
    if (clock.elapsed() >= 2400)
        GTEST_SKIP() << "the event loop was too slow to tell the timers apart";
    EXPECT_TRUE(marked);
    // ...and cleared by it, before the second timer would have.
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 2800 - clock.elapsed())));
    const bool still_marked = page.input_->property("invalid").toBool();
    // The limit sits 100 ms below the 3400 ms at which the second timer could have cleared the
    // mark itself.
    if (clock.elapsed() >= 3300)
        GTEST_SKIP() << "the event loop was too slow to tell the timers apart";
    EXPECT_FALSE(still_marked);
}

TEST(CopyrightSignatureRequiredDialog, ClearingTheMarkOnAnInputThatIsGoneDoesNothing)
{
    FakePrompter prompter;
    prompter.answer_dialog(QDialog::Rejected);
    {
        // The inner block destroys the page, and the input with it, while the timer is still
        // pending.
        FakeSignaturePage page;
        CopyrightSignatureRequiredDialog::prompt(page);
    }
    // Waits past the 2400 ms after which the mark is cleared.
    QTest::qWait(2600);  // the timer bound to the destroyed input must not fire into it
    // Getting here without a crash is the whole check.
    SUCCEED();
}

TEST(CopyrightSignatureRequiredDialog, RealModalRunAnswersEnterWithFillIn)
{
    FakeSignaturePage page;
    page.show();
    ModalDialogDriver driver;
    // Runs while the dialog is open in its modal loop, so the key press takes the same route as a
    // user's.
    driver.answer([](QWidget& modal) {
        // Enter goes to whatever holds the focus inside the dialog.
        QWidget* target = modal.focusWidget();
        if (!target)
            target = &modal;
        QTest::keyClick(target, Qt::Key_Return);
    });
    CopyrightSignatureRequiredDialog::prompt(page);
    EXPECT_EQ(driver.seen_titles(), QStringList{"请填写版权签名"});
    EXPECT_TRUE(page.check_->isChecked());
    EXPECT_TRUE(page.input_->property("invalid").toBool());
}

TEST(ClearSignatureInputInvalid, DropsTheMark)
{
    QLineEdit edit;
    edit.setProperty("invalid", true);
    clear_signature_input_invalid(&edit);
    EXPECT_FALSE(edit.property("invalid").toBool());
    // The property is set to false rather than removed; setting an invalid QVariant would have
    // removed it.
    EXPECT_TRUE(edit.property("invalid").isValid());
    // A null input must be accepted. The call has nothing to compare, it just has to return.
    clear_signature_input_invalid(nullptr);
}

}  // namespace
}  // namespace tessivo::gui
