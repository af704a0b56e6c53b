// The painted splash image and the loading of the application style sheet.
#include "support/qt_printers.h"
#include "gui/splash.h"
#include "gui/theme.h"
#include "support/temp_app_dir.h"
#include "utils/app_dirs.h"
#include "utils/errors.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QDate>
#include <QLocale>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using tessivo::gui::make_splash_pixmap;

TEST(SplashPixmap, IsExactly450By280AtPixelRatioOne)
{
    const QPixmap pixmap = make_splash_pixmap();
    EXPECT_EQ(pixmap.width(), 450);
    EXPECT_EQ(pixmap.height(), 280);
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.0);
}

TEST(SplashPixmap, AccentBarIsTheRoundedRectangleNearTheBottom)
{
    const QImage image = make_splash_pixmap().toImage();
    const QColor accent("#3b82f6");
    const QColor background(tessivo::gui::SPLASH_BG);
    struct Sample {
        int x, y;
        QColor expected;
    };
    // Inside the bar (24, 274, 402, 3) and just outside each of its edges.
    const Sample samples[] = {
        {30, 275, accent},     {225, 275, accent},     {420, 275, accent},
        {225, 272, background}, {225, 278, background}, {20, 275, background},
        {430, 275, background}, {225, 150, background},
    };
    for (const Sample& s : samples) {
        EXPECT_EQ(image.pixelColor(s.x, s.y).rgb(), s.expected.rgb()) << "at " << s.x << "," << s.y;
    }
}

TEST(SplashPixmap, DrawsTitleAboveAndSubtitleBelowTheMiddle)
{
    const QImage image = make_splash_pixmap().toImage();
    const QRgb background = QColor(tessivo::gui::SPLASH_BG).rgb();
    // The rows that differ from the background, outside the accent bar.
    int first_row = -1, last_row = -1;
    for (int y = 0; y < 270; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() != background) {
                if (first_row < 0)
                    first_row = y;
                last_row = y;
                break;
            }
        }
    }
    ASSERT_GE(first_row, 0) << "no text was painted";
    EXPECT_LT(first_row, 140 - 28 + 10);  // title centred 28 px above the middle
    EXPECT_GT(last_row, 140 + 20);        // subtitle centred 36 px below it
}

// The style sheet lookup reaches the application directory before the
// source tree; the source tree is pointed at an empty folder so that the
// project's own sheet does not answer instead.
class StyleSheetLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(empty_root_.isValid());
        tessivo::utils::detail::AppLayout layout;
        layout.packaged = false;
        layout.development_root = empty_root_.path();
        tessivo::utils::detail::set_app_layout(layout);
    }
    void TearDown() override { tessivo::utils::detail::reset_app_layout(); }

    QTemporaryDir empty_root_;
    tessivo::test::TempAppDir app_dir_;
};

TEST_F(StyleSheetLoading, MissingSheetGivesEmptyText)
{
    EXPECT_EQ(tessivo::gui::load_app_stylesheet(), QString());
}

TEST_F(StyleSheetLoading, FolderInPlaceOfTheSheetGivesEmptyText)
{
    QDir().mkpath(app_dir_.file("gui/styles.qss"));
    EXPECT_EQ(tessivo::gui::load_app_stylesheet(), QString());
}

TEST_F(StyleSheetLoading, ReadsUtf8TextUnchanged)
{
    const QString sheet = QString::fromUtf8("QLabel#pageTitle { font-family: \"Microsoft YaHei\"; } /* 标题 */\n");
    app_dir_.write_file("gui/styles.qss", sheet.toUtf8());
    EXPECT_EQ(tessivo::gui::load_app_stylesheet(), sheet);
}

TEST_F(StyleSheetLoading, ByteOrderMarkIsNoPartOfTheSheet)
{
    app_dir_.write_file("gui/styles.qss", QByteArray("\xef\xbb\xbfQWidget { color: red; }"));
    EXPECT_EQ(tessivo::gui::load_app_stylesheet(), QString("QWidget { color: red; }"));
}

TEST_F(StyleSheetLoading, InvalidUtf8IsAnError)
{
    const QByteArray bad_sheets[] = {
        QByteArray("QWidget { color: red; } \xff"),
        QByteArray("\xc3("),                       // broken two-byte sequence
        QByteArray("/* \xe6\xa0 */ QWidget {}"),   // truncated three-byte sequence
    };
    for (const QByteArray& bytes : bad_sheets) {
        app_dir_.write_file("gui/styles.qss", bytes);
        EXPECT_THROW(tessivo::gui::load_app_stylesheet(), tessivo::ValueError) << bytes.toHex().toStdString();
    }
}

// The sheet shipped with the program must be valid UTF-8 and parse.
TEST(ShippedStyleSheet, LoadsAndParsesWithoutWarnings)
{
    tessivo::test::TempAppDir app_dir;  // nothing shadows the shipped sheet
    const QString sheet = tessivo::gui::load_app_stylesheet();
    ASSERT_FALSE(sheet.isEmpty()) << "gui/styles.qss not found";

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg)
                warnings << message;
        });
    QWidget probe;
    probe.setObjectName("primaryButton");
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
    qApp->setStyleSheet(sheet);
    qApp->setStyleSheet(QString());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// Qt's own widgets speak Chinese when the system has Qt's translations, and
// keep working in English when it does not.
TEST(QtTranslation, StandardButtonsAndContextMenusSpeakChinese)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(QDir(folder).filePath("qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese translation is not installed in " << folder.toStdString();
    QTranslator* translator = tessivo::gui::install_qt_translation();
    ASSERT_NE(translator, nullptr);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                             | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), QString("是(Y)"));
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    EXPECT_TRUE(items.join('|').contains(QString("复制"))) << items.join('|').toStdString();
    // The file dialog's type column, which qtbase_zh_CN does not translate.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(dir.path())), QString("文件夹"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// Whatever the system's locale, Qt's widgets take Chinese (China), and the
// environment the application's own child processes get stays as it was.
TEST(ChineseLocale, IsTheDefaultAndLeavesTheEnvironmentAlone)
{
    const QLocale before;
    const bool had_lc_all = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray lc_all = qgetenv("LC_ALL");
    for (const char* system : {"C.UTF-8", ""}) {
        if (*system)
            qputenv("LC_ALL", system);
        else
            qunsetenv("LC_ALL");
        QLocale::setDefault(QLocale::c());
        tessivo::gui::use_chinese_locale();
        EXPECT_EQ(QLocale().name(), QString("zh_CN")) << system;
        EXPECT_EQ(QWidget().locale().name(), QString("zh_CN")) << system;
        EXPECT_EQ(qEnvironmentVariableIsSet("LC_ALL"), *system != 0) << system;
        EXPECT_EQ(qgetenv("LC_ALL"), QByteArray(system)) << system;
        EXPECT_EQ(QLocale().toString(QDate(2026, 12, 26), QLocale::ShortFormat), QString("2026/12/26"));
    }
    if (had_lc_all)
        qputenv("LC_ALL", lc_all);
    else
        qunsetenv("LC_ALL");
    QLocale::setDefault(before);
}

}  // namespace
