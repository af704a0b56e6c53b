// The production prompter's message boxes show their text as typed: a
// server message that looks like markup is never rendered.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "gui/prompter.h"
#include "support/modal_dialog_driver.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

using gui::QtPrompter;
using Box = QMessageBox::StandardButton (QtPrompter::*)(QWidget*, const QString&, const QString&,
                                                        QMessageBox::StandardButtons,
                                                        QMessageBox::StandardButton);

// Runs the four kinds of box through one table by calling them through a member pointer, which
// works because their signatures are the same.
TEST(PlainTextPrompter, EveryMessageBoxShowsMarkupLiterally)
{
    const struct {
        const char* name;
        Box box;
        QMessageBox::StandardButtons buttons;
        // What the caller passes, and next to it what the box must end up with. NoButton leaves
        // the choice to the box, which then has to settle on Ok.
        QMessageBox::StandardButton default_button;
        QMessageBox::StandardButton expected_default;
        // For the question this is Yes while the default is No, so the returned answer must come
        // from the click and not from the default.
        QMessageBox::StandardButton click;
    } cases[] = {
        {"information", &QtPrompter::information, QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok,
         QMessageBox::Ok},
        {"warning", &QtPrompter::warning, QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok, QMessageBox::Ok},
        {"critical", &QtPrompter::critical, QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok,
         QMessageBox::Ok},
        {"question", &QtPrompter::question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No,
         QMessageBox::Yes},
    };
    // Holds a tag, a bare ampersand and a link, each of which rich text would change or hide.
    const QString text = QStringLiteral("<b>busy</b> & <a href='http://x'>link</a>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtPrompter prompter;
        ModalDialogDriver driver;
        bool inspected = false;
        // The callback is set before the box opens, because the call below blocks until a button
        // is pressed.
        driver.answer([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            // Inside the callback an assertion leaves just the callback, not the test. The flag
            // set after it tells the test whether the box was really inspected.
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->windowTitle(), "标题");
            EXPECT_EQ(box->standardButtons(), c.buttons);
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.expected_default);
            // QMessageBox draws its text in a label of its own, so the format is checked where the
            // text is displayed and not just on the box.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == text) {
                    EXPECT_EQ(label->textFormat(), Qt::PlainText);
                }
            }
            box->button(c.click)->click();
        });
        // No parent is given; the box is still modal and reaches the driver.
        const auto answer = (prompter.*c.box)(nullptr, QStringLiteral("标题"), text, c.buttons, c.default_button);
        EXPECT_TRUE(inspected);
        EXPECT_EQ(answer, c.click);
    }
}

}  // namespace
}  // namespace tessivo::test
