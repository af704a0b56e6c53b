// Which font files can carry the reports' Chinese text, and the interface's
// font families. Font folders are replaced by temporary ones throughout.
#include "support/qt_printers.h"
#include "platform/fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tessivo::platform;

// A real font collection to copy from; the one test that needs it is skipped where it is not
// installed.
const char* const SYSTEM_ZENHEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Replaces the system font folders for the lifetime of the object.
class FontDirsOverride {
public:
    // The old value is saved in the initialisers, before the body overwrites it. The separate flag
    // is needed because qgetenv returns an empty array both for an unset variable and for one set
    // to nothing, and the destructor must restore the right one of the two.
    explicit FontDirsOverride(const QStringList& dirs)
        : had_previous_(qEnvironmentVariableIsSet(FONT_DIRS_ENV)), previous_(qgetenv(FONT_DIRS_ENV))
    {
        // The list separator is a colon on Unix and a semicolon on Windows, as in other path
        // variables.
        qputenv(FONT_DIRS_ENV, QFile::encodeName(dirs.join(QDir::listSeparator())));
    }
    ~FontDirsOverride()
    {
        if (had_previous_)
            qputenv(FONT_DIRS_ENV, previous_);
        else
            qunsetenv(FONT_DIRS_ENV);
    }

private:
    bool had_previous_;
    QByteArray previous_;
};

// Creates missing parent folders and returns the absolute path, the form in which candidates are
// compared. The default bytes are no font, so where such a file is expected as a candidate, its
// name alone has qualified it.
QString write_file(const QString& path, const QByteArray& bytes = "not really a font")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

class ReportFontCandidates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts_.isValid()); }
    QString font(const QString& relative) const { return fonts_.filePath(relative); }

    QTemporaryDir fonts_;
};

TEST_F(ReportFontCandidates, NothingInstalledGivesNoCandidate)
{
    // The override needs a variable: an unnamed temporary would restore the old folders at the end
    // of this statement.
    FontDirsOverride only({fonts_.path()});
    EXPECT_TRUE(report_font_candidates().isEmpty());
}

TEST_F(ReportFontCandidates, FoldersThatDoNotExistAreLeftOut)
{
    FontDirsOverride only({fonts_.filePath("missing"), fonts_.path()});
    EXPECT_EQ(font_dirs(), QStringList{QFileInfo(fonts_.path()).absoluteFilePath()});
}

TEST_F(ReportFontCandidates, WindowsNamesComeFirstThenWenQuanYi)
{
    // Written in an order unlike the preference, in subfolders, one upper-case.
    const QString microhei = write_file(font("wqy/wqy-microhei.ttc"));
    // Matching ignores case, but the returned path must keep the spelling on disk.
    const QString simsun = write_file(font("win/SIMSUN.TTC"));
    const QString zenhei = write_file(font("wqy/wqy-zenhei.ttc"));
    const QString yahei_bold = write_file(font("msyhbd.ttc"));
    // Neither a listed name nor real font data, so it must not appear in the result.
    write_file(font("unrelated.ttf"));
    FontDirsOverride only({fonts_.path()});
    EXPECT_EQ(report_font_candidates(), (QStringList{yahei_bold, simsun, zenhei, microhei}));
}

TEST_F(ReportFontCandidates, EarlierFolderWinsForTheSameName)
{
    QTemporaryDir second;
    const QString first_copy = write_file(font("msyh.ttc"));
    write_file(second.filePath("msyh.ttc"));
    FontDirsOverride both({fonts_.path(), second.path()});
    // One entry per file name: the second folder's copy is dropped, not listed after the first.
    EXPECT_EQ(report_font_candidates(), QStringList{first_copy});
}

TEST_F(ReportFontCandidates, ConfiguredFileComesFirstWhenItExists)
{
    const QString yahei = write_file(font("msyh.ttc"));
    QTemporaryDir elsewhere;
    // Lies outside the searched folders and under an unlisted name, so only the configuration can
    // bring it in.
    const QString chosen = write_file(elsewhere.filePath("my-font.ttf"));
    FontDirsOverride only({fonts_.path()});
    EXPECT_EQ(report_font_candidates(chosen), (QStringList{chosen, yahei}));
    // Blanks around the configured path are trimmed.
    EXPECT_EQ(report_font_candidates("  " + chosen + " "), (QStringList{chosen, yahei}));
    // A configured file that is gone is no error; the search simply goes on with the folders.
    EXPECT_EQ(report_font_candidates(elsewhere.filePath("gone.ttf")), QStringList{yahei});
    EXPECT_EQ(report_font_candidates(elsewhere.path()), QStringList{yahei});  // a folder is no font
}

TEST_F(ReportFontCandidates, AnyChineseTrueTypeFontThatFontconfigKnowsComesLast)
{
    if (!QFileInfo(SYSTEM_ZENHEI).isFile())
        GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
    // A real CJK collection under a name the lists do not know.
    const QString other = font("cjk/some-chinese-face.ttc");
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::copy(SYSTEM_ZENHEI, other));
    // Only text under a listed name, yet expected ahead of the real font, because listed names go
    // before those found by their content.
    const QString simsun = write_file(font("simsun.ttc"));
    FontDirsOverride only({fonts_.path()});
    // Also without any program on the search path: the lookup runs no helper.
    const QByteArray path = qgetenv("PATH");
    // The pointer refers into path, which must therefore stay alive and unchanged for both rounds.
    for (const char* search_path : {path.constData(), ""}) {
        SCOPED_TRACE(*search_path ? "PATH as set" : "empty PATH");
        qputenv("PATH", search_path);
        EXPECT_EQ(report_font_candidates(), (QStringList{simsun, QFileInfo(other).absoluteFilePath()}));
    }
    // The check in the loop is non-fatal so that this line is reached even after a failure.
    qputenv("PATH", path);
}

TEST(UiFontFamilies, PreferTheWindowsFamiliesWithFallbacks)
{
    EXPECT_EQ(ui_font_families().first(), "Microsoft YaHei");
    EXPECT_TRUE(ui_font_families().contains("WenQuanYi Micro Hei"));
    EXPECT_EQ(monospace_font_families().first(), "Consolas");
    EXPECT_TRUE(monospace_font_families().contains("DejaVu Sans Mono"));

    install_font_substitutions();
    // The toolkit keeps substitutes in lower case.
    const auto lowered = [](QStringList families) {
        for (QString& family : families)
            family = family.toLower();
        return families;
    };
    // The first family is the one being substituted, so only the rest of the list, in the same
    // order, is expected as its substitutes.
    EXPECT_EQ(lowered(QFont::substitutes("Microsoft YaHei")), lowered(ui_font_families().mid(1)));
    EXPECT_EQ(lowered(QFont::substitutes("Consolas")), lowered(monospace_font_families().mid(1)));
}

// A shortened hash as the certificate table shows it.
const QString kCompactHash = QStringLiteral("0x08fa22c1\u2026fa725012");

// Measures in fractions of a pixel, so a slight overflow is not rounded away.
double advance(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

TEST(FittingMonospaceFont, TheTextAlwaysFitsTheWidth)
{
    // A width of 10000 leaves ample room, so this is the text's width at the full 9 points.
    const double natural = advance(fitting_monospace_font(kCompactHash, 10000, 9), kCompactHash);
    for (const double share : {1.0, 0.95, 0.9, 0.85, 0.8}) {
        // The cast truncates, so even the full share can be a little too narrow. A natural width
        // of 126.4 would give 126 at 1.0 and 101 at 0.8.
        const int width = static_cast<int>(natural * share);
        const QFont font = fitting_monospace_font(kCompactHash, width, 9);
        EXPECT_LE(advance(font, kCompactHash), width) << "width " << width << ": "
            << font.family().toStdString() << " " << font.pointSizeF();
        EXPECT_GE(font.pointSizeF(), MIN_FITTED_MONO_POINT_SIZE);
    }
}

TEST(FittingMonospaceFont, KeepsTheFirstInstalledFamilyAndSizeWhenThereIsRoom)
{
    QString first;
    // Repeats the expected choice independently: the first listed family that is both installed
    // and of fixed pitch.
    for (const QString& family : monospace_font_families()) {
        if (QFontDatabase::hasFamily(family) && QFontDatabase::isFixedPitch(family)) {
            first = family;
            break;
        }
    }
    if (first.isEmpty())
        GTEST_SKIP() << "no listed monospace family is installed";
    const QFont font = fitting_monospace_font(kCompactHash, 10000, 9);
    EXPECT_EQ(font.family(), first);
    EXPECT_EQ(font.pointSize(), 9);
    // QFontInfo describes the face actually matched, where QFont only holds what was requested.
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

TEST(FittingMonospaceFont, GoesNoSmallerThanItsFloorWhenNothingFits)
{
    // One pixel can hold no text, so the function has to settle for its smallest size and let the
    // text overflow.
    const QFont font = fitting_monospace_font(kCompactHash, 1, 9);
    EXPECT_EQ(font.pointSize(), MIN_FITTED_MONO_POINT_SIZE);
}

}  // namespace
