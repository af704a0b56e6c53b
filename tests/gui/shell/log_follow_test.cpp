// The run log under the pages keeps new lines in view across page switches:
// lines that arrive while the log is hidden (tracing page) or while another
// page gives it another height are at the end when it shows again.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/theme.h"
#include "gui/widgets/log_panel.h"
#include "support/evidence_window_fixture.h"
#include "support/offline_window_fixture.h"

namespace tessivo::gui {
namespace {

class LogFollowing : public test::OfflineWindowTest {
protected:
    void SetUp() override
    {
        qApp->setStyleSheet(load_app_stylesheet());
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        test::settle();
    }
    void TearDown() override
    {
        test::OfflineWindowTest::TearDown();
        qApp->setStyleSheet(QString());
    }

    QScrollBar* bar() { return window().log_panel()->console()->verticalScrollBar(); }
    bool at_end() { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }
    void write_lines(int count, const QString& tag)
    {
        for (int i = 0; i < count; ++i)
            window().append_log(QStringLiteral("%1 第 %2 行").arg(tag).arg(i));
        test::settle();
    }
};

TEST_F(LogFollowing, NewLinesStayInViewAcrossPageSwitches)
{
    window().go_to_stack_page(NAV_EMBED);
    write_lines(40, QStringLiteral("[系统]"));
    ASSERT_TRUE(at_end());

    // The single-image page gives the log a smaller share of the height.
    window().go_to_stack_page(NAV_SINGLE);
    test::settle();
    EXPECT_TRUE(at_end());
    write_lines(3, QStringLiteral("[单次存证]"));
    EXPECT_TRUE(at_end());

    // On the tracing page the log is hidden; lines keep arriving.
    window().go_to_stack_page(NAV_QUARVO);
    write_lines(20, QStringLiteral("[存证]"));
    window().go_to_stack_page(NAV_EVIDENCE);
    test::settle();
    EXPECT_TRUE(at_end());
    window().append_log_warning(QStringLiteral("[错误] 证书下载失败"));
    test::settle();
    EXPECT_TRUE(at_end());
}

TEST_F(LogFollowing, AScrolledUpLogStaysWhereTheUserLeftIt)
{
    window().go_to_stack_page(NAV_EMBED);
    write_lines(40, QStringLiteral("[系统]"));
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    window().go_to_stack_page(NAV_SINGLE);
    write_lines(5, QStringLiteral("[单次存证]"));
    EXPECT_EQ(bar()->value(), 0);
}

}  // namespace
}  // namespace tessivo::gui
