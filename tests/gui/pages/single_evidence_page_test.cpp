// The single-image evidence page on its own: its widgets, the submit checks
// with their prompts, the payload, and the busy, reset and release states.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <gtest/gtest.h>

#include "support/evidence_window_fixture.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/secret_input_validator.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/widget_constants.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using gui::SingleEvidencePage;
using Kind = FakePrompter::Kind;

// Exercises the page through its own widgets, by drops, clicks and typed keys, with a scripted
// prompter answering the dialogs that a submit opens. The checkbox decides whether the signature
// input is open and whether its text counts, while the busy state locks both on top of that. The
// two ways out of busy differ: one wipes the inputs, the other keeps them for a retry. The page is
// shown in the constructor because the hint row is checked with isVisible(), which needs the whole
// parent chain shown.
class SingleEvidencePageTest : public ::testing::Test {
protected:
    SingleEvidencePageTest() { page_.show(); }

    void select(const QString& path = QStringLiteral("/img/a.png"))
    {
        // ASSERT_TRUE returns from this helper only; a failed drop is reported, but the calling
        // test runs on.
        ASSERT_TRUE(drop_files(*page_.drop_zone(), {path}));
    }
    void tick(bool on)
    {
        // click() toggles, so it is sent only when the state differs. It does nothing on a
        // disabled box, so call this before set_busy(true).
        if (page_.signature_check_box()->isChecked() != on)
            page_.signature_check_box()->click();
    }
    bool hint_visible() const { return page_.signature_hint_row()->isVisible(); }

    FakePrompter prompter_;
    SingleEvidencePage page_;
};

TEST_F(SingleEvidencePageTest, FreshPageIsIdleWithTheBoxUnticked)
{
    EXPECT_EQ(page_.objectName(), "singleEvidencePage");
    auto* layout = qobject_cast<QVBoxLayout*>(page_.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 14);
    // Counts every item of the layout, spacers and nested layouts included, so adding a row or a
    // stretch changes this number.
    EXPECT_EQ(layout->count(), 7);
    auto* hero = page_.findChild<QLabel*>("singleEvidenceHero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->text(), "极速快捷存证通道");
    EXPECT_EQ(page_.drop_zone()->objectName(), "singleEvidenceDrop");
    EXPECT_TRUE(page_.drop_zone()->single_file());
    // The zone gives way on a short window (see the page fit tests).
    EXPECT_EQ(page_.drop_zone()->minimumHeight(), gui::SingleEvidencePage::DROP_MIN_HEIGHT);
    EXPECT_EQ(page_.drop_zone()->maximumHeight(), 240);
    EXPECT_TRUE(page_.signature_check_box()->text().startsWith("注入专属版权签名（"));
    EXPECT_FALSE(page_.signature_check_box()->isChecked());
    EXPECT_FALSE(page_.signature_input()->isEnabled());
    EXPECT_EQ(page_.signature_input()->placeholderText(), gui::SECRET_INPUT_PLACEHOLDER);
    EXPECT_FALSE(hint_visible());
    EXPECT_EQ(page_.submit_button()->text(), "上链存证");
    EXPECT_EQ(page_.submit_button()->objectName(), "singleEvidenceSubmitBtn");
    EXPECT_EQ(page_.status_label()->text(), "就绪 · 拖入 1 张图片后点击上链存证");
    EXPECT_TRUE(page_.progress_bar()->isHidden());
    EXPECT_EQ(page_.progress_bar()->value(), 0);
    auto* footer = page_.findChild<QLabel*>("singleEvidenceFooter");
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->text().endsWith("证书可在「存证证书管理」中查看。"));
    EXPECT_TRUE(page_.accepts_drop_selection());
}

TEST_F(SingleEvidencePageTest, TickingTheBoxOpensTheInputAndUntickingKeepsItsText)
{
    tick(true);
    EXPECT_TRUE(page_.signature_input()->isEnabled());
    EXPECT_TRUE(hint_visible());
    // Key events reach only an enabled input, so the box has to be ticked before typing.
    QTest::keyClicks(page_.signature_input(), "ab12");
    tick(false);
    EXPECT_FALSE(page_.signature_input()->isEnabled());
    EXPECT_FALSE(hint_visible());
    EXPECT_EQ(page_.signature_input()->text(), "ab12");
}

TEST_F(SingleEvidencePageTest, SignatureInputTakesTenLettersOrDigitsOnly)
{
    tick(true);
    // The hyphen, underscore, space and exclamation mark are refused key by key without ending the
    // input. That leaves ab, 12, cd, ef and gh, which make ten characters, so i, j and k no longer
    // fit.
    QTest::keyClicks(page_.signature_input(), "ab-12_cd ef!ghijk");
    EXPECT_EQ(page_.signature_input()->text(), "ab12cdefgh");
    EXPECT_EQ(page_.signature_input()->maxLength(), 10);
    QLineEdit other;
    gui::apply_secret_watermark_input_validator(&other);
    EXPECT_EQ(other.maxLength(), 10);
    ASSERT_NE(other.validator(), nullptr);
    // The validator belongs to the line edit it was made for and is deleted with it.
    EXPECT_EQ(other.validator()->parent(), &other);
}

TEST_F(SingleEvidencePageTest, PayloadFollowsTheBoxAtTheMomentOfTheCall)
{
    // Each payload is ten characters: upper-cased text padded with zeros, so "ab12" gains six and
    // "shop9" gains five. Unticked, the typed text is ignored and the fallback is used, or
    // WM00000000 when there is none. Ticked, the signature wins over the fallback.
    const struct {
        bool ticked;
        QString signature;
        QString fallback;
        QString payload;
    } cases[] = {
        {false, "", "", "WM00000000"},
        {true, "ab12", "", "AB12000000"},
        {false, "ab12", "", "WM00000000"},
        {false, "ab12", "shop9", "SHOP900000"},
        {true, "ABCDEFGHIJ", "x", "ABCDEFGHIJ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        // The box is ticked first and set to its final state after the text, so the unticked cases
        // still hold a typed signature that the payload must ignore.
        tick(true);
        page_.signature_input()->setText(c.signature);
        tick(c.ticked);
        EXPECT_EQ(page_.resolve_watermark_payload(c.fallback), c.payload);
    }
}

TEST_F(SingleEvidencePageTest, SubmitChecksPromptInOrderAndEmitOnlyWhenComplete)
{
    QSignalSpy submitted(&page_, &SingleEvidencePage::submit_clicked);
    // No image: the image prompt, whatever the box says.
    tick(true);
    // The dialog opens during click(), so its answer has to be queued beforehand.
    prompter_.answer_dialog(QDialog::Accepted);
    page_.submit_button()->click();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    // The ticked box has no signature yet either, so getting this prompt alone shows that the
    // image is checked first.
    EXPECT_EQ(prompter_.calls()[0].text, "evidenceImageRequiredDialog");
    // Image, ticked box, blank signature: the signature prompt.
    select();
    // setText() bypasses the validator, which would refuse typed spaces. This is how a blank but
    // non-empty signature gets in.
    page_.signature_input()->setText("   ");
    prompter_.answer_dialog_click(QStringLiteral("去填写"));
    page_.submit_button()->click();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].text, "copyrightSignatureHintDialog");
    EXPECT_EQ(submitted.count(), 0);
    // "取消勾选" unticks the box; the same empty input then no longer matters.
    prompter_.answer_dialog_click(QStringLiteral("取消勾选"));
    page_.submit_button()->click();
    EXPECT_FALSE(page_.signature_check_box()->isChecked());
    EXPECT_EQ(page_.status_label()->text(), "已取消专属签名 · 本次存证将使用系统默认载荷");
    // Two clicks have followed the count of 0, yet exactly one signal is expected: unticking
    // through the prompt does not submit as well, and the user clicks again.
    page_.submit_button()->click();
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), "/img/a.png");
    // The page does not lock itself on submit.
    EXPECT_FALSE(page_.workflow_locked());
}

TEST_F(SingleEvidencePageTest, BusyLocksTheInputsAndRefusesDrops)
{
    const struct {
        bool ticked;
        bool input_enabled_when_idle;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticked);
        // Must come before set_busy(true), which disables the box and would turn the click into
        // nothing.
        tick(c.ticked);
        // Set before going busy, to show that entering the state keeps the value at 40; leaving it
        // puts the bar back to 0.
        page_.set_progress(40);
        page_.set_busy(true);
        EXPECT_TRUE(page_.workflow_locked());
        EXPECT_FALSE(page_.accepts_drop_selection());
        EXPECT_FALSE(page_.submit_button()->isEnabled());
        EXPECT_FALSE(page_.drop_zone()->isEnabled());
        EXPECT_FALSE(page_.signature_check_box()->isEnabled());
        EXPECT_FALSE(page_.signature_input()->isEnabled());
        EXPECT_FALSE(page_.progress_bar()->isHidden());
        EXPECT_EQ(page_.progress_bar()->value(), 40);
        // The hint row follows the box and not the input: when ticked it stays visible although
        // the input is locked.
        EXPECT_EQ(hint_visible(), c.ticked);
        EXPECT_FALSE(drop_files(*page_.drop_zone(), {"/img/b.png"}));
        page_.set_busy(false);
        EXPECT_TRUE(page_.accepts_drop_selection());
        EXPECT_TRUE(page_.submit_button()->isEnabled());
        // Leaving busy does not simply enable everything; the input opens again only if the box is
        // ticked.
        EXPECT_EQ(page_.signature_input()->isEnabled(), c.input_enabled_when_idle);
        EXPECT_TRUE(page_.progress_bar()->isHidden());
        EXPECT_EQ(page_.progress_bar()->value(), 0);
    }
    EXPECT_TRUE(page_.drop_zone()->file_paths().isEmpty());
}

TEST_F(SingleEvidencePageTest, HelpStaysReachableWhileBusy)
{
    QSignalSpy help(&page_, &SingleEvidencePage::signature_help_clicked);
    tick(true);
    page_.set_busy(true);
    auto* info = page_.findChild<QPushButton*>("secretInputInfoBtn");
    ASSERT_NE(info, nullptr);
    // The info button is left out of the busy lock. Checked before the click, because click() on a
    // disabled button emits nothing.
    EXPECT_TRUE(info->isEnabled());
    info->click();
    EXPECT_EQ(help.count(), 1);
}

TEST_F(SingleEvidencePageTest, ProgressIsClamped)
{
    // The page is idle here, so clamping to 0..100 does not depend on the busy state: -5 gives 0
    // and 150 gives 100.
    for (const auto& [given, shown] : {std::pair{-5, 0}, {150, 100}, {60, 60}}) {
        page_.set_progress(given);
        EXPECT_EQ(page_.progress_bar()->value(), shown) << given;
    }
}

TEST_F(SingleEvidencePageTest, ResetToIdleClearsEverythingAndAgainOnTheNextTurn)
{
    select();
    tick(true);
    page_.signature_input()->setText("ab12");
    page_.set_busy(true);
    page_.set_status("正在注入隐藏水印…");
    // Called while still busy, so the reset has to lift the lock as well as clear the inputs.
    page_.reset_to_idle();
    EXPECT_FALSE(page_.workflow_locked());
    EXPECT_TRUE(page_.drop_zone()->file_paths().isEmpty());
    EXPECT_FALSE(page_.signature_check_box()->isChecked());
    EXPECT_TRUE(page_.signature_input()->text().isEmpty());
    EXPECT_FALSE(page_.signature_input()->isEnabled());
    EXPECT_FALSE(hint_visible());
    EXPECT_TRUE(page_.drop_zone()->isEnabled());
    EXPECT_EQ(page_.status_label()->text(), SingleEvidencePage::DEFAULT_READY_STATUS);
    // Something that reaches the inputs before the next turn is cleared too.
    select("/img/late.png");
    // The late drop was accepted because the page is already unlocked. Running the event loop lets
    // the second, deferred clearing take it out again.
    settle();
    EXPECT_TRUE(page_.drop_zone()->file_paths().isEmpty());
}

TEST_F(SingleEvidencePageTest, EndWorkflowBusyKeepsTheInputsForAnotherTry)
{
    select();
    tick(true);
    page_.signature_input()->setText("ab12");
    page_.set_busy(true);
    page_.set_status("隐藏水印注入完成，正在至信链上链…");
    page_.end_workflow_busy();
    // Gives a deferred clearing, such as the one reset_to_idle() makes, the chance to run, so the
    // checks below prove that none was scheduled here.
    settle();
    EXPECT_FALSE(page_.workflow_locked());
    EXPECT_EQ(page_.drop_zone()->file_paths(), QStringList{"/img/a.png"});
    EXPECT_TRUE(page_.signature_check_box()->isChecked());
    EXPECT_EQ(page_.signature_input()->text(), "ab12");
    EXPECT_TRUE(page_.signature_input()->isEnabled());
    EXPECT_EQ(page_.status_label()->text(), SingleEvidencePage::DEFAULT_READY_STATUS);
}

}  // namespace
}  // namespace tessivo::test
