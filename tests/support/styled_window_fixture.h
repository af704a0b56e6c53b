#pragma once
// A window fixture shown as users see it: the Fusion style and the
// application's style sheet that the program starts with, the window on
// screen. The style sheet comes off again after the test.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/theme.h"

namespace tessivo::test {

template <class WindowFixture>
class StyledWindowTest : public WindowFixture {
protected:
    void SetUp() override
    {
        QApplication::setStyle("Fusion");
        qApp->setStyleSheet(gui::load_app_stylesheet());
        WindowFixture::SetUp();
        this->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&this->window()));
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        qApp->setStyleSheet(QString());
    }
};

}  // namespace tessivo::test
