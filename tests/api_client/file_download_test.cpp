// Certificate downloads from the stand-in: streamed to a temporary file and
// moved into place only when complete and of the accepted kind.
#include "api_client/file_download.h"
#include "api_test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessivo::api_client::test {
namespace {

TEST(WebLink, OnlyHttpAndHttpsWithAHostCount)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://cert.example/a.pdf", true}, {"HTTP://cert.example", true},
        {" http://u:p@cert.example:81/x ", true}, {"http://[::1]:8080/c", true},
        {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"ftp://cert.example/a.pdf", false}, {"cert.example/a.pdf", false},
        {"http://", false}, {"http:///path", false}, {"http://user@", false},
        {"http://:80/x", false}, {"", false}, {"http://[::1/x", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(is_web_link(QString::fromUtf8(url)), ok) << url;
}

// Holds the helpers shared by the download tests; server and app_dir come from StandInTest.
class FileDownloadTest : public StandInTest {
protected:
    QString url(const std::string& path) const { return qs(server.base_url() + path); }

    // Returns a fresh copy, so a test can lower max_bytes or set cancel without touching other
    // tests. The size limit keeps its default here.
    DownloadOptions certificates() const
    {
        DownloadOptions options;
        options.timeout_seconds = 5;
        options.accepted_prefixes = certificate_prefixes();
        return options;
    }

    QString existing_file() const
    {
        return app_dir.write_file(QStringLiteral("saved/cert.pdf"), "old content");
    }

    // Files in the folder of path besides path itself (temporary leftovers).
    QStringList others_beside(const QString& path) const
    {
        // Hidden files have to be asked for explicitly, otherwise a leftover whose name starts
        // with a dot would go unnoticed. A folder that does not exist gives an empty list.
        QStringList names = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(path).fileName());
        return names;
    }
};

TEST_F(FileDownloadTest, SavesEachCertificateKindIntoMissingFolders)
{
    server.add_evidence("EV1");
    for (const char* suffix : {".pdf", ".png", ".jpg"}) {
        SCOPED_TRACE(suffix);
        // suffix + 1 skips the dot, so ".pdf" becomes a/b/cpdf/cert.pdf. Each kind therefore gets
        // a folder that did not exist before its own download.
        const QString target = app_dir.file(QStringLiteral("a/b/c") + QString::fromUtf8(suffix + 1) +
                                            QStringLiteral("/cert") + QString::fromUtf8(suffix));
        const DownloadResult result = download_to_file(url("/files/cert/EV1" + std::string(suffix)), target,
                                                       certificates());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // canonicalFilePath() is empty for a file that does not exist, so this comparison alone
        // could pass with two empty strings; the size check below rules that out.
        EXPECT_EQ(result.saved_path, QFileInfo(target).canonicalFilePath());
        EXPECT_GT(QFileInfo(target).size(), 50);
        EXPECT_TRUE(others_beside(target).isEmpty());
    }
}

TEST_F(FileDownloadTest, ReplacesAnExistingFileOnlyWhenTheDownloadSucceeds)
{
    server.add_evidence("EV1");
    // One file serves all rounds: every failure must leave it as it was, and the success at the
    // end must replace it.
    const QString target = existing_file();
    struct Case {
        const char* label;
        ScriptedReply reply;
    };
    const std::string pdf_start = "%PDF-1.4\n" + std::string(4000, 'x');
    // The HTML page comes with status 200, so the status cannot be what refuses it. "%P" agrees
    // with the start of a PDF and is declared as one, but it ends before the kind can be
    // confirmed, which has to count as a failure.
    const Case failures[] = {
        {"not found", ScriptedReply::text("<html>404</html>", 404)},
        {"server error", ScriptedReply::json({{"code", 500}}, 500)},
        {"empty body", ScriptedReply::empty(200)},
        {"html instead of a certificate", ScriptedReply::text("<html>login</html>", 200)},
        {"too short to tell", ScriptedReply::text("%P", 200, "application/pdf")},
        {"cut off midway", ScriptedReply::dropped()},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.label);
        // The scripted reply takes the place of the certificate that EV1 would otherwise serve at
        // this path.
        server.script_reply("/files/cert/EV1.pdf", c.reply);
        const DownloadResult result = download_to_file(url("/files/cert/EV1.pdf"), target, certificates());
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // Checked inside the loop, so damage to the old file is reported under the label of the
        // reply that caused it.
        EXPECT_EQ(app_dir.read_file(QStringLiteral("saved/cert.pdf")), "old content");
        EXPECT_TRUE(others_beside(target).isEmpty()) << others_beside(target).join(' ').toStdString();
    }
    server.script_reply("/files/cert/EV1.pdf", ScriptedReply::text(pdf_start, 200, "application/pdf"));
    EXPECT_TRUE(download_to_file(url("/files/cert/EV1.pdf"), target, certificates()).ok);
    // Compares all 4009 bytes (9 of header and 4000 of filler), so a shortened file or remains of
    // the old content would show.
    EXPECT_EQ(app_dir.read_file(QStringLiteral("saved/cert.pdf")).toStdString(), pdf_start);
}

TEST_F(FileDownloadTest, ErrorStatusCreatesNoFolder)
{
    const QString target = app_dir.file(QStringLiteral("never/made/cert.pdf"));
    const DownloadResult result = download_to_file(url("/files/cert/unknown.pdf"), target, certificates());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("404"))) << result.error.toStdString();
    // Looks at the topmost missing folder rather than the target, which also catches a path that
    // was created only in part.
    EXPECT_FALSE(QFileInfo::exists(app_dir.file(QStringLiteral("never"))));
}

TEST_F(FileDownloadTest, BodiesOverTheSizeLimitFail)
{
    // The body begins like a real PDF, so its 5005 bytes against a limit of 1000 are the one
    // reason to refuse it.
    server.script_reply("/big.pdf", ScriptedReply::text("%PDF-" + std::string(5000, 'x'), 200, "application/pdf"));
    DownloadOptions options = certificates();
    options.max_bytes = 1000;
    const QString target = app_dir.file(QStringLiteral("big.pdf"));
    EXPECT_FALSE(download_to_file(url("/big.pdf"), target, options).ok);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(FileDownloadTest, AnyContentIsAcceptedWithoutPrefixes)
{
    server.script_reply("/x", ScriptedReply::text("hello", 200, "text/plain"));
    // accepted_prefixes stays empty here, which turns the check of the first bytes off.
    DownloadOptions options;
    options.timeout_seconds = 5;
    EXPECT_TRUE(download_to_file(url("/x"), app_dir.file(QStringLiteral("x.txt")), options).ok);
    EXPECT_EQ(app_dir.read_file(QStringLiteral("x.txt")), "hello");
}

TEST_F(FileDownloadTest, FollowsRedirectsToTheDocument)
{
    server.add_evidence("EV9");
    // The accepted kinds are still set, so the download passes only if the check sees the
    // certificate behind the redirect and not the redirect's own reply.
    server.script_reply("/go", ScriptedReply::redirect("/files/cert/EV9.pdf"));
    const DownloadResult result = download_to_file(url("/go"), app_dir.file(QStringLiteral("r.pdf")), certificates());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(app_dir.read_file(QStringLiteral("r.pdf")).startsWith("%PDF-"));
}

TEST_F(FileDownloadTest, RelativeTargetIsReportedAsAnAbsolutePath)
{
    server.add_evidence("EV2");
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back straight after the download
    // and before the next ASSERT, because a failing ASSERT leaves the test at once and later tests
    // would run in the wrong folder.
    ASSERT_TRUE(QDir::setCurrent(app_dir.path()));
    const DownloadResult result = download_to_file(url("/files/cert/EV2.pdf"), QStringLiteral("sub/c.pdf"), certificates());
    QDir::setCurrent(previous);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.saved_path, QFileInfo(app_dir.file(QStringLiteral("sub/c.pdf"))).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(result.saved_path).isAbsolute());
}

TEST_F(FileDownloadTest, UnusableAddressesFailWithoutARequest)
{
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& address : {host + "/files/cert/a.pdf", "ftp://" + host + "/a.pdf", std::string()}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(download_to_file(qs(address), app_dir.file(QStringLiteral("u.pdf")), certificates()).ok);
    }
    EXPECT_TRUE(server.requests().empty());
    // Here the address is well formed but nobody listens on the port, so the failure comes from
    // connecting and not from the address check.
    EXPECT_FALSE(download_to_file(qs(closed_port_url() + "/a.pdf"), app_dir.file(QStringLiteral("u.pdf"))).ok);
}

TEST_F(FileDownloadTest, CancelledDownloadLeavesNothing)
{
    server.add_evidence("EV3");
    // The reply is held back for 20 seconds, well past the 5 second timeout, so the download
    // cannot finish before the cancel callback is heeded.
    server.script_reply("/files/cert/EV3.pdf",
                        ScriptedReply::text("%PDF-1.4", 200, "application/pdf").after(std::chrono::seconds(20)));
    DownloadOptions options = certificates();
    options.cancel = [] { return true; };
    const QString target = app_dir.file(QStringLiteral("cancel/c.pdf"));
    EXPECT_FALSE(download_to_file(url("/files/cert/EV3.pdf"), target, options).ok);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(FileDownloadTest, MemoryDownloadKeepsTheWholeCertificate)
{
    server.add_evidence("EV4");
    for (const char* suffix : {".pdf", ".png", ".jpg"}) {
        SCOPED_TRACE(suffix);
        const std::string path = "/files/cert/EV4" + std::string(suffix);
        const DownloadedBytes got = download_to_memory(url(path), certificates());
        ASSERT_TRUE(got.ok) << got.error.toStdString();
        EXPECT_TRUE(got.error.isEmpty());
        // The file lies directly in the application folder, so its bare name, such as m.pdf, is
        // enough for read_file below.
        const QString saved = app_dir.file(QStringLiteral("m") + QString::fromUtf8(suffix));
        ASSERT_TRUE(download_to_file(url(path), saved, certificates()).ok);
        EXPECT_EQ(got.bytes, app_dir.read_file(QFileInfo(saved).fileName()));
    }
}

TEST_F(FileDownloadTest, MemoryDownloadFailsLikeTheFileDownload)
{
    // Options are part of the case because the size limit and the cancellation are set on the
    // caller's side, not by the reply.
    struct Case {
        const char* label;
        ScriptedReply reply;
        DownloadOptions options;
    };
    DownloadOptions small = certificates();
    small.max_bytes = 1000;
    DownloadOptions cancelled = certificates();
    cancelled.cancel = [] { return true; };
    const Case failures[] = {
        {"not found", ScriptedReply::text("<html>404</html>", 404), certificates()},
        {"empty body", ScriptedReply::empty(200), certificates()},
        {"html instead of a certificate", ScriptedReply::text("<html>login</html>", 200), certificates()},
        {"too short to tell", ScriptedReply::text("%P", 200, "application/pdf"), certificates()},
        {"cut off midway", ScriptedReply::dropped(), certificates()},
        {"over the size limit", ScriptedReply::text("%PDF-" + std::string(5000, 'x'), 200, "application/pdf"),
         small},
        {"cancelled", ScriptedReply::text("%PDF-1.4", 200, "application/pdf").after(std::chrono::seconds(20)),
         cancelled},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.label);
        server.script_reply("/m.pdf", c.reply);
        const DownloadedBytes got = download_to_memory(url("/m.pdf"), c.options);
        EXPECT_FALSE(got.ok);
        // A failed download must not hand out the part of the body it had already received.
        EXPECT_TRUE(got.bytes.isEmpty());
        // The reply is scripted again so that the file download meets the same answer as the
        // memory download before their errors are compared.
        server.script_reply("/m.pdf", c.reply);
        const DownloadResult saved = download_to_file(url("/m.pdf"), app_dir.file(QStringLiteral("m.pdf")), c.options);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(got.error, saved.error);
        EXPECT_FALSE(got.error.isEmpty());
    }
}

TEST_F(FileDownloadTest, MemoryDownloadRefusesUnusableAddressesWithoutARequest)
{
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& address : {host + "/a.pdf", "ftp://" + host + "/a.pdf", std::string("http:///a.pdf"), std::string()}) {
        SCOPED_TRACE(address);
        const DownloadedBytes got = download_to_memory(qs(address), certificates());
        EXPECT_FALSE(got.ok);
        // The file download runs with default options here, so the refusal text must depend on the
        // address alone.
        EXPECT_EQ(got.error, download_to_file(qs(address), app_dir.file(QStringLiteral("u.pdf"))).error);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FileDownloadTest, DeclaredLengthOverTheLimitFailsBeforeTheBody)
{
    server.script_reply("/big.pdf", ScriptedReply::text("%PDF-" + std::string(5000, 'x'), 200, "application/pdf"));
    DownloadOptions options = certificates();
    options.max_bytes = 1000;
    const DownloadedBytes got = download_to_memory(url("/big.pdf"), options);
    EXPECT_FALSE(got.ok);
    // The expected words mean "size limit", which tells this failure apart from a timeout or a
    // wrong kind of file.
    EXPECT_TRUE(got.error.contains(QStringLiteral("大小上限"))) << got.error.toStdString();
}

}  // namespace
}  // namespace tessivo::api_client::test
