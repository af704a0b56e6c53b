/*
 * Checks sha256_file, which gives a file's SHA-256 as lowercase hex text, against fixed digests
 * and against QCryptographicHash run over the same bytes in memory. Each test works in a temporary
 * folder of its own. Failures come as exceptions: NotFoundError for a path that is missing or is a
 * folder, IoError for a file that exists but may not be read.
 */
#include "utils/errors.h"
#include "utils/fingerprint.h"

#include "support/pattern_bytes.h"
#include "support/temp_app_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using tessivo::test::pattern_bytes;
using tessivo::utils::sha256_file;

struct KnownDigest {
    const char* name;
    QByteArray bytes;
    const char* digest;
};

TEST(Sha256File, MatchesKnownDigests)
{
    const KnownDigest cases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"three_mib", pattern_bytes(3 * 1048576),
         "afc1870aca87b6a47c1b53dd68ab77b780493a1a4d67a6cf9fe145dcb3233257"},
    };
    tessivo::test::TempAppDir dir;
    for (const KnownDigest& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha256_file(dir.write_file(c.name, c.bytes)), QString::fromLatin1(c.digest));
    }
}

TEST(Sha256File, SizesAroundTheReadChunkHashLikeOnePiece)
{
    tessivo::test::TempAppDir dir;
    // One byte under, exactly and one byte over 1048576, then two such blocks plus 5 bytes
    // (2097157): a byte lost or hashed twice at a block's edge changes the digest.
    for (const qsizetype size : {qsizetype(1048575), qsizetype(1048576), qsizetype(1048577), qsizetype(2 * 1048576 + 5)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = pattern_bytes(size);
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(sha256_file(dir.write_file(QString::number(size), bytes)), expected);
    }
}

TEST(Sha256File, MissingFileOrFolderIsNotFoundWithThePath)
{
    tessivo::test::TempAppDir dir;
    for (const QString& path : {dir.file("missing.png"), dir.path(), dir.file("no/such/folder/x.png")}) {
        SCOPED_TRACE(path.toStdString());
        // An exception of another type is not caught here and fails the test as well.
        try {
            sha256_file(path);
            ADD_FAILURE() << "no error";
        } catch (const tessivo::NotFoundError& e) {
            EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
        }
    }
}

TEST(Sha256File, UnreadableFileIsIoError)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    tessivo::test::TempAppDir dir;
    const QString path = dir.write_file("locked.bin", "secret");
    // Takes every permission away; this does not bind a process running as root, hence the skip
    // above.
    QFile::setPermissions(path, QFile::Permissions());
    EXPECT_THROW(sha256_file(path), tessivo::IoError);
}

}  // namespace
