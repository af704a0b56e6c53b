// The evidence store as the start-up opens it: a database that another
// connection holds in an exclusive transaction is explained in a box that
// names the file, and the start-up still fails with the store's own error.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "evidence/database_error.h"
#include "evidence/evidence_db.h"
#include "evidence/sqlite_connection.h"
#include "gui/evidence_store_startup.h"
#include "support/fake_prompter.h"
#include "support/small_file_system.h"
#include "support/temp_app_dir.h"

namespace tessivo::test {
namespace {

using Kind = FakePrompter::Kind;

class LockedDatabaseStartup : public ::testing::Test {
protected:
    OfflineAppDir dir_;
    FakePrompter prompter_;
};

TEST_F(LockedDatabaseStartup, AHeldDatabaseIsNamedInABoxAndTheStartFails)
{
    evidence::init_evidence_db();
    const QString path = evidence::get_evidence_db_path();
    std::string message;
    {
        evidence::SqliteConnection other(path, 0);
        other.execute("BEGIN EXCLUSIVE");
        prompter_.answer_button(QMessageBox::Ok);
        try {
            gui::open_evidence_store();
            ADD_FAILURE() << "a locked database opened";
        } catch (const evidence::DatabaseError& error) {
            EXPECT_TRUE(error.locked());
            message = error.what();
        }
        other.execute("ROLLBACK");
    }
    EXPECT_EQ(message, "database is locked");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const FakePrompter::Call& box = prompter_.calls()[0];
    EXPECT_EQ(box.kind, Kind::Critical);
    EXPECT_EQ(box.title, QStringLiteral("无法打开存证数据库"));
    EXPECT_EQ(box.text, gui::database_locked_text(path));
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(box.text.contains(QStringLiteral("可能已有另一个 Tessivo 正在运行")));

    // Once the other side lets go, the store opens and nothing is asked.
    gui::open_evidence_store();
    EXPECT_EQ(prompter_.calls().size(), 1u);
}

TEST_F(LockedDatabaseStartup, ADatabaseThatCannotBeOpenedIsNamedWithItsCause)
{
    // A folder in the database's place cannot be opened, but is not locked.
    ASSERT_TRUE(QDir().mkpath(evidence::get_evidence_db_path()));
    prompter_.answer_button(QMessageBox::Ok);
    try {
        gui::open_evidence_store();
        ADD_FAILURE() << "a folder opened as the database";
    } catch (const evidence::DatabaseError& error) {
        EXPECT_FALSE(error.locked());
    }
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Critical);
    EXPECT_TRUE(prompter_.calls()[0].text.startsWith(QStringLiteral("无法创建或写入存证数据库：\n") +
                                                     QDir::toNativeSeparators(evidence::get_evidence_db_path())))
        << prompter_.calls()[0].text.toStdString();
    EXPECT_TRUE(prompter_.calls()[0].text.contains(QStringLiteral("原因：")));
}

// An application folder on a full disk: the box names the folder and the
// cause, and no empty database is left for the next start.
TEST(FullDiskStartup, IsNamedInABoxAndLeavesNoEmptyDatabase)
{
    SmallFileSystem disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not().toStdString();
    disk.fill();
    const QByteArray previous = qgetenv("TESSIVO_APP_DIR");
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(disk.path()));
    FakePrompter prompter;
    prompter.answer_button(QMessageBox::Ok);
    EXPECT_ANY_THROW(gui::open_evidence_store());
    qputenv("TESSIVO_APP_DIR", previous);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const QString text = prompter.calls()[0].text;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(disk.path()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("磁盘空间不足"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(disk.path()).filePath("evidence.db")));
}

}  // namespace
}  // namespace tessivo::test
