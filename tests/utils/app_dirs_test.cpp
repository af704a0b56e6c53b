/*
 * Tests how the application directory and the resource files are found in development and packaged
 * runs. A typical test creates temporary folders, installs a layout, sets or clears
 * TESSIVO_APP_DIR and compares the returned paths with those it expects. The layout and the
 * environment belong to the whole process, so scoped objects undo each change at the end of the
 * test, in reverse order of declaration. Expected paths are built from canonical folders, since
 * symbolic links come back resolved.
 */
#include "platform/user_dirs.h"
#include "utils/app_dirs.h"

#include "support/temp_app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tessivo::utils;
using tessivo::utils::detail::AppLayout;

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // No value unsets the variable, while an empty string sets it to nothing. The override test
    // needs that difference.
    ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name)
    {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as the string literals used
    // here do.
    const char* name_;
    QByteArray old_;
    bool had_ = false;
};

// Ends with a reset instead of bringing back an earlier layout, so two of these must not overlap.
class ScopedLayout {
public:
    explicit ScopedLayout(const AppLayout& layout) { detail::set_app_layout(layout); }
    ~ScopedLayout() { detail::reset_app_layout(); }
};

// A folder with files created below it; paths are canonical.
class Folder {
public:
    Folder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return QFileInfo(dir_.path()).canonicalFilePath(); }
    QString file(const QString& relative) const { return path() + "/" + relative; }
    // Returns the full path, ready to compare with a lookup result. The check is an EXPECT because
    // GoogleTest's ASSERT macros only work in functions that return void.
    QString touch(const QString& relative) const
    {
        const QString target = file(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return target;
    }

private:
    QTemporaryDir dir_;
};

// EXPECT_EQ is a macro, and the commas of a bare braced list would split it into several
// arguments.
std::vector<QString> roots(std::initializer_list<QString> list)
{
    return std::vector<QString>(list);
}

TEST(AppDirs, DevelopmentRunUsesTheDevelopmentRootForEverything)
{
    Folder root;
    // The variable takes precedence over the layout, so it is cleared in case the calling
    // environment sets it.
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    ScopedLayout layout({.packaged = false, .development_root = root.path()});

    EXPECT_FALSE(is_bundled_app());
    EXPECT_EQ(get_app_dir(), root.path());
    EXPECT_EQ(get_bundle_dir(), std::nullopt);
    EXPECT_EQ(detail::resource_search_roots(), roots({root.path()}));

    const QString style = root.touch("gui/styles.qss");
    EXPECT_EQ(get_resource_path("gui/styles.qss"), style);
    // No such file exists yet, so the result is the place it would have directly below the root,
    // not an empty string.
    EXPECT_EQ(get_resource_path("logo.png"), root.file("logo.png"));

    const QString chinese = root.touch(QStringLiteral("gui/icons/标志.png"));
    EXPECT_EQ(get_resource_path(QStringLiteral("标志.png")), chinese);
}

TEST(AppDirs, OverrideDirectoryIsSearchedBeforeTheDevelopmentRoot)
{
    Folder root;
    tessivo::test::TempAppDir app;
    const QString app_dir = QFileInfo(app.path()).canonicalFilePath();
    ScopedLayout layout({.packaged = false, .development_root = root.path()});

    EXPECT_EQ(get_app_dir(), app_dir);
    EXPECT_EQ(detail::resource_search_roots(), roots({app_dir, root.path()}));

    root.touch("logo.png");
    // Only the development root holds the file so far, so the search passes over the override
    // directory. Once assets/logo.png exists there, the earlier root wins.
    EXPECT_EQ(get_resource_path("logo.png"), root.file("logo.png"));
    app.write_file("assets/logo.png", "x");
    EXPECT_EQ(get_resource_path("logo.png"), app_dir + "/assets/logo.png");
    // A name found nowhere falls back to the first root.
    EXPECT_EQ(get_resource_path("gui/none.qss"), app_dir + "/gui/none.qss");
}

TEST(AppDirs, PackagedRunSearchesBundleThenApplicationDirectoryOnly)
{
    Folder bundle, root;
    tessivo::test::TempAppDir app;
    const QString app_dir = QFileInfo(app.path()).canonicalFilePath();
    ScopedLayout layout({.packaged = true, .installed_data_dir = bundle.path(), .development_root = root.path()});

    EXPECT_TRUE(is_bundled_app());
    EXPECT_EQ(get_bundle_dir(), bundle.path());
    EXPECT_EQ(detail::resource_search_roots(), roots({bundle.path(), app_dir}));

    // A later candidate in an earlier root wins over the first candidate of a later root.
    app.write_file("logo.png", "x");
    EXPECT_EQ(get_resource_path("logo.png"), app_dir + "/logo.png");
    bundle.touch("gui/logo.png");
    // The bundle's gui/logo.png now beats logo.png at the top of the application directory.
    EXPECT_EQ(get_resource_path("logo.png"), bundle.file("gui/logo.png"));

    // The development root takes no part in a packaged run.
    root.touch("only_in_source.png");
    // The file counts as not found, so the answer is the fallback path below the bundle, the first
    // root.
    EXPECT_EQ(get_resource_path("only_in_source.png"), bundle.file("only_in_source.png"));
}

TEST(AppDirs, BundleEqualToApplicationDirectoryIsSearchedOnce)
{
    tessivo::test::TempAppDir app;
    const QString app_dir = QFileInfo(app.path()).canonicalFilePath();
    // The added /./ spells the same folder differently, so comparing the two roots as plain text
    // would list it twice.
    ScopedLayout layout({.packaged = true, .installed_data_dir = app.path() + "/./"});
    EXPECT_EQ(detail::resource_search_roots(), roots({app_dir}));
}

TEST(AppDirs, CandidatesAreTriedInOrderWithinOneRoot)
{
    // Candidates for "sub/x.png": the path itself, assets/x.png, gui/x.png,
    // gui/icons/x.png, gui/sub/x.png. Files exist from the given candidate on;
    // the first existing one must win.
    const QString candidates[] = {"sub/x.png", "assets/x.png", "gui/x.png", "gui/icons/x.png", "gui/sub/x.png"};
    // With first = 2, gui/x.png, gui/icons/x.png and gui/sub/x.png exist, and gui/x.png must win.
    // Each round has a new root, so no file is left from the round before.
    for (int first = 4; first >= 0; --first) {
        SCOPED_TRACE(first);
        Folder root;
        ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
        ScopedLayout layout({.packaged = false, .development_root = root.path()});
        for (int i = first; i < 5; ++i)
            root.touch(candidates[i]);
        EXPECT_EQ(get_resource_path("sub/x.png"), root.file(candidates[first]));
    }
}

TEST(AppDirs, FoldersDoNotCountAsResources)
{
    Folder root;
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    ScopedLayout layout({.packaged = false, .development_root = root.path()});
    // The folder bears the name of the first candidate, so a check for mere existence would stop
    // here and never reach assets.
    QDir().mkpath(root.file("logo.png"));
    const QString in_assets = root.touch("assets/logo.png");
    EXPECT_EQ(get_resource_path("logo.png"), in_assets);
}

TEST(AppDirs, AbsolutePathIsResolvedWithoutSearch)
{
    Folder root, elsewhere;
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    ScopedLayout layout({.packaged = false, .development_root = root.path()});
    root.touch("logo.png");
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.file("link")));

    // The link is resolved although the rest of the path does not exist, and the logo.png in the
    // root is not offered instead.
    EXPECT_EQ(get_resource_path(root.file("link/missing/logo.png")), elsewhere.file("missing/logo.png"));
    EXPECT_EQ(get_resource_path(root.file("gui/../logo.png")), root.file("logo.png"));
}

TEST(AppDirs, ResourcesAddedLaterAreFound)
{
    Folder root;
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    ScopedLayout layout({.packaged = false, .development_root = root.path()});
    // A search that remembered this miss would give the wrong answer once the file has been added.
    EXPECT_FALSE(QFileInfo(get_resource_path("gui/icons/new.svg")).isFile());
    const QString added = root.touch("gui/icons/new.svg");
    EXPECT_EQ(get_resource_path("new.svg"), added);
}

TEST(AppDirs, PackagedApplicationDirectoryIsTheWritableExecutableFolder)
{
    Folder exe;
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    // The link lies inside the folder it points to. The result must be the real folder, not the
    // link.
    ASSERT_TRUE(QFile::link(exe.path(), exe.file("link")));
    ScopedLayout layout({.packaged = true, .executable_dir = exe.file("link")});
    EXPECT_EQ(get_app_dir(), exe.path());
}

TEST(AppDirs, PackagedApplicationDirectoryFallsBackToUserDataFolder)
{
    Folder home;
    // Moves the user data folder below the temporary home, so the real one is not touched.
    ScopedEnv data_home("XDG_DATA_HOME", home.path());
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    // A folder that does not exist cannot be written to, which forces the fallback.
    ScopedLayout layout({.packaged = true, .executable_dir = home.file("no/such/bin")});
    // canonicalFilePath gives an empty string for a missing path, so the next check fails unless
    // the folder exists by now.
    const QString expected = QFileInfo(tessivo::platform::user_data_dir()).canonicalFilePath();
    EXPECT_TRUE(expected.startsWith(home.path()));
    EXPECT_EQ(get_app_dir(), expected);
}

TEST(AppDirs, UserDataFolderIsCreatedOnceAndItsModeLeftAlone)
{
    Folder home;
    ScopedEnv data_home("XDG_DATA_HOME", home.file("data"));
    ScopedEnv no_override("TESSIVO_APP_DIR", std::nullopt);
    ScopedLayout layout({.packaged = true, .executable_dir = home.file("no/such/bin")});
    const QString folder = get_app_dir();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(home.file("data")));

    // The user opens the folder to the group; later calls do not take that back.
    const auto opened = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(folder, opened));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get_app_dir(), folder);
    // Qt reports the rights of the current user in a digit of their own, 0x0700, which opened does
    // not set. The mask drops that digit and leaves 0x7050 to compare.
    constexpr int OWNER_GROUP_OTHER = 0x7077;
    EXPECT_EQ(QFile::permissions(folder) & OWNER_GROUP_OTHER, opened & OWNER_GROUP_OTHER);

    // A folder removed while running is made again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A path merely remembered from the earlier calls would match here, so the next line checks
    // that the folder exists again.
    EXPECT_EQ(get_app_dir(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(AppDirs, OverrideWinsInEveryRunAndIsMadeAbsolute)
{
    Folder exe, cwd;
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged);
        ScopedLayout layout({.packaged = packaged, .executable_dir = exe.path()});
        // The current folder belongs to the whole process and has to be put back before cwd is
        // deleted.
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cwd.path()));
        {
            // The relative value is resolved against the current folder, and data/.. drops out
            // although no data folder was made.
            ScopedEnv relative("TESSIVO_APP_DIR", QStringLiteral("data/../here"));
            EXPECT_EQ(get_app_dir(), cwd.file("here"));
        }
        {
            ScopedEnv empty("TESSIVO_APP_DIR", QString());
            // An empty value counts as no override. A packaged run then uses the executable
            // folder, and a development run uses module_root(), as this layout names no
            // development root.
            EXPECT_EQ(get_app_dir(), packaged ? exe.path() : detail::module_root());
        }
        QDir::setCurrent(previous);
    }
}

TEST(AppDirs, ExecutableFolderComesFromTheSystem)
{
    // applicationDirPath needs the application object that the test main creates before it runs
    // the tests.
    EXPECT_EQ(tessivo::platform::executable_dir(),
              QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
}

TEST(AppDirs, BuiltInDevelopmentLayoutHoldsTheLogo)
{
    // This directory is empty, so the logo has to come from the built-in development root, which
    // is searched next. No layout is installed here, as the real one is under test.
    tessivo::test::TempAppDir app;
    if (is_bundled_app())
        GTEST_SKIP() << "installed build";
    EXPECT_TRUE(QFileInfo(get_resource_path("logo.png")).isFile()) << get_resource_path("logo.png").toStdString();
    EXPECT_EQ(get_bundle_dir(), std::nullopt);
}

}  // namespace
