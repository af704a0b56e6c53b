/*
 * Checks that the user's data folder is created for its owner only and that a folder already there
 * keeps its mode. The fixture points XDG_DATA_HOME at a temporary folder before each test, so
 * user_data_dir works there and not in the real home. The tests then compare the folder's
 * permission bits with the two masks.
 */
#include "platform/user_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr QFile::Permissions OWNER_ONLY = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions SHARED = OWNER_ONLY | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther;

QFile::Permissions owner_and_others(const QString& path)
{
    // ReadUser and friends mirror the owner bits for the current user: compare only
    // the owner, group and other bits.
    return QFileInfo(path).permissions() & (OWNER_ONLY | QFile::ReadGroup | QFile::WriteGroup |
                                            QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther);
}

class UserDataDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        saved_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved_); }

    QString data_dir() const { return home_.path() + "/Tessivo"; }

    QTemporaryDir home_;
    QByteArray saved_;
};

TEST_F(UserDataDir, IsCreatedForItsOwnerOnly)
{
    const QString dir = tessivo::platform::user_data_dir();
    // Canonical paths are compared, so a symbolic link on the way to the temporary folder makes no
    // difference.
    EXPECT_EQ(QFileInfo(dir).canonicalFilePath(), QFileInfo(data_dir()).canonicalFilePath());
    EXPECT_EQ(owner_and_others(dir), OWNER_ONLY);
}

TEST_F(UserDataDir, AnExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(data_dir()));
    ASSERT_TRUE(QFile::setPermissions(data_dir(), SHARED));
    // Two calls show that neither the first nor a repeated one tightens the mode.
    tessivo::platform::user_data_dir();
    tessivo::platform::user_data_dir();
    EXPECT_EQ(owner_and_others(data_dir()), SHARED);
}

}  // namespace
