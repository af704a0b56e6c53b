// Entry point: taskbar identity, application object, report font, Qt's own
// translation, splash screen, evidence store, style, main window and the
// event loop. A failed start-up ends the process with status 1 and a report
// on standard error.
#include "api_client/http_transport.h"
#include "gui/assets/assets.h"
#include "gui/evidence_store_startup.h"
#include "gui/main_window.h"
#include "gui/splash.h"
#include "gui/theme.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/trace_thumbnail_panel.h"
#include "platform/fonts.h"
#include "platform/memory_allocator.h"
#include "platform/taskbar_identity.h"
#include "report/report_font.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QSplashScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// Explicit application user model identifier for the Windows taskbar.
constexpr const char* myappid = "mycompany.myproduct.subproduct.version";

// Test hook: with this set, the window closes itself as soon as the event
// loop runs, and a box the start-up shows closes as soon as it is up, so
// that a scripted start can check the whole life of the process.
constexpr const char* CLOSE_AFTER_START_ENV = "TESSIVO_CLOSE_AFTER_START";

void report_startup_failure(const std::string& message)
{
    const std::string line = "Tessivo: 启动失败: " + message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

int run(int argc, char** argv)
{
    using namespace tessivo;

    // Qt's standard widgets speak Chinese with Chinese dates, whatever the
    // system's locale: settled before anything uses a locale.
    gui::use_chinese_locale();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);

    // The reports cannot be built without their font: settle it before
    // anything is shown. The toolkit's font registry needs the application
    // object, so this is the earliest point.
    platform::install_font_substitutions();
    report::register_chinese_font();

    QApplication::setApplicationName(QStringLiteral("Tessivo"));
    // Standard buttons, file dialogs and context menus in Chinese, when the
    // system has Qt's translations; English otherwise.
    gui::install_qt_translation();
    gui::allow_image_decodes_within_pixel_limit();

    QTimer close_boxes;
    if (qEnvironmentVariableIsSet(CLOSE_AFTER_START_ENV)) {
        QObject::connect(&close_boxes, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        close_boxes.start(20);
    }

    QSplashScreen splash(gui::make_splash_pixmap(), Qt::WindowStaysOnTopHint);
    splash.show();
    QApplication::processEvents();
    splash.showMessage(QString::fromUtf8(gui::SPLASH_STATUS_TEXT), Qt::AlignBottom | Qt::AlignHCenter,
                       QColor(gui::SPLASH_SUBTITLE_COLOR));
    QApplication::processEvents();

    // A database held by another process is explained in a box first.
    gui::open_evidence_store(&splash);
    QApplication::processEvents();

    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(gui::load_app_stylesheet());
    QApplication::processEvents();

    const QIcon icon = gui::assets::app_window_icon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);

    gui::MainWindow window;
    // On a small screen the window opens within it, not at its full first size.
    gui::fit_to_available_screen(window);
    window.show();
    window.raise();
    window.activateWindow();
    splash.finish(&window);
    QApplication::processEvents();

    if (qEnvironmentVariableIsSet(CLOSE_AFTER_START_ENV))
        QTimer::singleShot(0, &window, &QWidget::close);

    const int status = QApplication::exec();
    if (gui::detached_workers_running()) {
        // A worker that outlived its window may still use the window's
        // objects: end here rather than destroy anything it is using.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    tessivo::platform::configure_memory_allocator();
    // The HTTP library is set up once, before any thread can use it.
    tessivo::api_client::global_http_init();
    tessivo::platform::set_taskbar_identity(QString::fromUtf8(myappid));
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        report_startup_failure(error.what());
    } catch (...) {
        report_startup_failure("unknown error");
    }
    return 1;
}
