// The certificate download worker against the stand-in server: a complete
// body lands at the target, every failure reports a message, leaves the
// target as it was and never says the download succeeded.
#include "gui/workers/cert_download_worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include "support/evidence_test_helpers.h"
#include "local_server/local_server.h"
#include "local_server/sample_files.h"

namespace tessivo::gui {
namespace {

using local_server::CertificateFormat;
using local_server::LocalServer;
using local_server::ScriptedReply;

// Runs the certificate download worker against a local server and judges it by the signals it
// emits and the files it leaves. The fixture's download() starts the worker's thread, waits for
// its end and returns the signals in order as an Outcome. The success tests check the final path
// and content, while a parameterised suite sends many kinds of bad address or reply through one
// common check. Each test has its own temporary output folder and runtime folder, so staging files
// that stay behind can be found.
struct Outcome {
    QStringList events;  // "ok:<path>", "error:<message>", "finished"
    // Exactly two events are required, so a run that emits both a success and an error, or repeats
    // one, counts neither as ok nor as failed.
    bool ok() const { return events.size() == 2 && events[0].startsWith("ok:") && events[1] == "finished"; }
    bool failed() const
    {
        return events.size() == 2 && events[0].startsWith("error:") && events[1] == "finished";
    }
    // Cuts at the first colon only, so colons within a path or message survive: "error:a:b" gives
    // "a:b".
    QString message() const { return events.isEmpty() ? QString() : events[0].mid(events[0].indexOf(':') + 1); }
};

class CertDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one, and TearDown has to restore the right state.
        had_runtime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        previous_runtime_ = qgetenv("XDG_RUNTIME_DIR");
        // Set before a test creates its worker, so that staging files land in the folder
        // leftovers() searches.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        server_.start();
        server_.add_evidence("EVTEST01");
    }
    // GoogleTest calls this even after a fatal assertion in the test body, so the changed variable
    // does not leak into later tests of the process.
    void TearDown() override
    {
        if (had_runtime_)
            qputenv("XDG_RUNTIME_DIR", previous_runtime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QString url(const std::string& path) const { return QString::fromStdString(server_.base_url() + path); }
    QString target(const QString& name = "cert.pdf") const { return QDir(out_.path()).filePath(name); }

    // Runs one complete download and blocks until the thread has ended. The outcome is written
    // only from the worker's side until wait() returns, so it needs no lock.
    Outcome download(const QString& address, const QString& save_path, const CertDownloadOptions& options = {})
    {
        EvidenceCertDownloadWorker worker(address, save_path, options);
        Outcome outcome;
        // The worker object lives in the test's thread, which runs no event loop while it waits. A
        // direct connection calls the lambda in the emitting thread; a queued one would not be
        // delivered before the worker is destroyed.
        QObject::connect(&worker, &EvidenceCertDownloadWorker::finished_ok, &worker,
                         [&](const QString& path) { outcome.events << "ok:" + path; }, Qt::DirectConnection);
        QObject::connect(&worker, &EvidenceCertDownloadWorker::finished_error, &worker,
                         [&](const QString& message) { outcome.events << "error:" + message; },
                         Qt::DirectConnection);
        // Recorded as an event too, so the tests can tell that the result signal came before the
        // end of the thread.
        QObject::connect(&worker, &QThread::finished, &worker, [&] { outcome.events << "finished"; },
                         Qt::DirectConnection);
        worker.start();
        EXPECT_TRUE(worker.wait(30000));
        return outcome;
    }

    // Staging files left in the per-user temporary folder.
    QStringList leftovers() const
    {
        QStringList found;
        // Hidden files are included because a staging file may have a name that starts with a dot,
        // which a plain listing leaves out.
        QDirIterator it(runtime_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // Takes the place of the per-user runtime folder for the length of one test.
    QTemporaryDir runtime_;
    QTemporaryDir out_;
    LocalServer server_;
    bool had_runtime_ = false;
    QByteArray previous_runtime_;
};

TEST_F(CertDownload, SavesTheCertificateIntoAMissingNestedFolder)
{
    // None of the folders a, b and c exists yet, and the file name is not ASCII, so this covers
    // both folder creation and name encoding.
    const QString save = QDir(out_.path()).filePath("a/b/c/证书.pdf");
    const Outcome outcome = download(url("/files/cert/EVTEST01.pdf"), save);
    ASSERT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
    // canonicalFilePath() is empty for a file that does not exist, so this comparison also needs
    // the certificate to be on disk.
    EXPECT_EQ(outcome.message(), QDir::toNativeSeparators(QFileInfo(save).canonicalFilePath()));
    EXPECT_TRUE(test::read_bytes(save).startsWith("%PDF-"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // One download must cost exactly one request, without a probe or a repeat.
    EXPECT_EQ(server_.requests_to("/files/cert/EVTEST01.pdf").size(), 1u);
}

TEST_F(CertDownload, ReplacesAnExistingFileOnSuccess)
{
    test::write_bytes(target(), "old content");
    const Outcome outcome = download(url("/files/cert/EVTEST01.pdf"), target());
    ASSERT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
    EXPECT_TRUE(test::read_bytes(target()).startsWith("%PDF-"));
}

TEST_F(CertDownload, FollowsARedirect)
{
    // The worker is given /go only; the certificate can be reached just by following the scripted
    // redirect.
    server_.script_reply("/go", ScriptedReply::redirect("/files/cert/EVTEST01.pdf"));
    const Outcome outcome = download(url("/go"), target());
    EXPECT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
}

TEST_F(CertDownload, RelativeSavePathIsReportedAbsolute)
{
    // The current folder belongs to the whole process. It is put back before the assertions on the
    // outcome, because a failing ASSERT leaves the test at once.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(out_.path()));
    const Outcome outcome = download(url("/files/cert/EVTEST01.pdf"), "rel/cert.pdf");
    QDir::setCurrent(previous);
    ASSERT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
    // Built from the output folder, not from the current one, which has already been restored by
    // now.
    EXPECT_EQ(outcome.message(),
              QDir::toNativeSeparators(QFileInfo(QDir(out_.path()).filePath("rel/cert.pdf")).canonicalFilePath()));
}

// An image certificate lands under its own suffix beside the chosen name; a
// file under the chosen name itself stays as it was.
TEST_F(CertDownload, ImageCertificateIsSavedUnderItsOwnSuffix)
{
    // The first two rows and the last change the suffix to fit the content: a PNG chosen as
    // mine.pdf becomes mine.png, and a PDF chosen as mine.png becomes mine.pdf. The rows for
    // cert.PNG and photo.jpeg keep their names, since upper case and the longer spelling already
    // fit the format.
    const struct {
        CertificateFormat format;
        const char* path;
        const char* chosen;
        const char* saved;
        QByteArray signature;
    } cases[] = {
        {CertificateFormat::Png, "/files/cert/EVTEST01.png", "mine.pdf", "mine.png", "\x89PNG"},
        {CertificateFormat::Jpeg, "/files/cert/EVTEST01.jpg", "mine.pdf", "mine.jpg", "\xff\xd8\xff"},
        {CertificateFormat::Png, "/files/cert/EVTEST01.png", "cert.PNG", "cert.PNG", "\x89PNG"},
        {CertificateFormat::Jpeg, "/files/cert/EVTEST01.jpg", "photo.jpeg", "photo.jpeg", "\xff\xd8\xff"},
        {CertificateFormat::Pdf, "/files/cert/EVTEST01.pdf", "mine.png", "mine.pdf", "%PDF-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // The chosen name is occupied in every row. It is overwritten where the suffix fits and
        // has to stay untouched where the certificate goes to another name.
        test::write_bytes(target(c.chosen), "previous file");
        server_.set_certificate_format(c.format);
        const Outcome outcome = download(url(c.path), target(c.chosen));
        ASSERT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
        EXPECT_EQ(outcome.message(), QDir::toNativeSeparators(QFileInfo(target(c.saved)).canonicalFilePath()));
        EXPECT_TRUE(test::read_bytes(target(c.saved)).startsWith(c.signature));
        // When both names are equal the old file is meant to be replaced, so its former content
        // can only be expected when they differ.
        if (QString(c.chosen) != QString(c.saved)) {
            EXPECT_EQ(test::read_bytes(target(c.chosen)), "previous file");
        }
        // The rows share one folder and reuse names. A mine.pdf left by the first rows would
        // already occupy the name under which the last row expects its PDF.
        QFile::remove(target(c.chosen));
        QFile::remove(target(c.saved));
    }
}

// The name of the image's own kind was never confirmed in the save dialog:
// a file already there keeps its content and the next free name is used.
TEST_F(CertDownload, ImageCertificateNeverReplacesAFileTheUserDidNotChoose)
{
    const struct {
        const char* name;
        // Files present before the download. With mine.png taken the result is mine_2.png, and
        // with both of those taken it is mine_3.png, so numbering starts at 2.
        QStringList taken;
        const char* saved;
    } cases[] = {
        {"own_suffix_taken", {"mine.png"}, "mine_2.png"},
        {"numbered_names_taken", {"mine.png", "mine_2.png"}, "mine_3.png"},
    };
    server_.set_certificate_format(CertificateFormat::Png);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps the numbered names of one case from shifting those of the
        // next.
        QTemporaryDir folder;
        const auto in_folder = [&](const QString& name) { return QDir(folder.path()).filePath(name); };
        for (const QString& name : c.taken)
            test::write_bytes(in_folder(name), "someone else's " + name.toUtf8());
        const Outcome outcome = download(url("/files/cert/EVTEST01.png"), in_folder("mine.pdf"));
        ASSERT_TRUE(outcome.ok()) << outcome.events.join(" / ").toStdString();
        EXPECT_EQ(outcome.message(), QDir::toNativeSeparators(QFileInfo(in_folder(c.saved)).canonicalFilePath()));
        EXPECT_TRUE(test::read_bytes(in_folder(c.saved)).startsWith("\x89PNG"));
        // Each occupied name must hold its own earlier bytes, which include the name, so a swap
        // between two files would show as well.
        for (const QString& name : c.taken)
            EXPECT_EQ(test::read_bytes(in_folder(name)), "someone else's " + name.toUtf8());
        // The chosen PDF name was free, and it must stay free when the image goes elsewhere.
        EXPECT_FALSE(QFileInfo::exists(in_folder("mine.pdf")));
    }
}

// ------------------------------------------------------------- failures

struct FailureCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Prepares the server; returns the address to fetch.
    std::function<QString(LocalServer&)> setup;
    CertDownloadOptions options;
    // An empty text is contained in every message, so such a case asks only for a message that is
    // not empty.
    const char* message_part;  // expected in the error text ("" for any)
};

// GoogleTest uses this to print the parameter; without it the struct would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CertDownloadFailure : public CertDownload, public ::testing::WithParamInterface<FailureCase> {};

// Runs each case twice, once over an existing file and once into folders that do not exist,
// because a failure has to leave both as they were. Both rounds fetch the same address, so the
// return value of the second setup call is not needed.
TEST_P(CertDownloadFailure, ReportsAnErrorAndLeavesTheTargetAsItWas)
{
    const QString existing = target("kept.pdf");
    test::write_bytes(existing, "previous certificate");
    const QString fresh = QDir(out_.path()).filePath("new/folder/cert.pdf");

    const QString address = GetParam().setup(server_);
    for (const QString& save : {existing, fresh}) {
        const Outcome outcome = download(address, save, GetParam().options);
        ASSERT_TRUE(outcome.failed()) << outcome.events.join(" / ").toStdString();
        EXPECT_FALSE(outcome.message().isEmpty());
        EXPECT_TRUE(outcome.message().contains(QString::fromUtf8(GetParam().message_part)))
            << outcome.message().toStdString();
        // The error text must not contain the words for a successful download.
        EXPECT_FALSE(outcome.message().contains("下载成功"));
        // Scripts are used once: queue the same answer for the second target.
        GetParam().setup(server_);
    }
    EXPECT_EQ(test::read_bytes(existing), "previous certificate");
    // Looks for the topmost missing folder, so a failure that leaves even an empty "new" behind is
    // caught.
    EXPECT_FALSE(QFileInfo::exists(QDir(out_.path()).filePath("new")));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

QString address_of(LocalServer& server, const std::string& path)
{
    return QString::fromStdString(server.base_url() + path);
}

// Queues the reply under one fixed path and returns its address, so a case needs to describe only
// the reply itself.
QString scripted(LocalServer& server, const ScriptedReply& reply)
{
    server.script_reply("/files/cert/SCRIPTED.pdf", reply);
    return address_of(server, "/files/cert/SCRIPTED.pdf");
}

// Has a PDF's opening signature and end marker, so the cases that use it fail for their transfer
// or limit and not for their content. Its length is 9 + 4000 + 7 = 4016 bytes, well over the limit
// of 1000 in over_size_limit.
const std::string PDF_BODY = "%PDF-1.4\n" + std::string(4000, 'x') + "\n%%EOF\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CertDownloadFailure,
    ::testing::Values(
        FailureCase{"ftp_scheme", [](LocalServer& s) { return "ftp" + address_of(s, "/files/cert/EVTEST01.pdf").mid(4); },
                    {}, "http/https"},
        FailureCase{"file_scheme", [](LocalServer&) { return QString("file:///etc/hostname"); }, {}, "http/https"},
        FailureCase{"no_scheme", [](LocalServer& s) { return address_of(s, "/files/cert/EVTEST01.pdf").mid(7); },
                    {}, "http/https"},
        FailureCase{"empty_address", [](LocalServer&) { return QString(); }, {}, "http/https"},
        FailureCase{"no_host", [](LocalServer&) { return QString("http:///files/cert/EVTEST01.pdf"); }, {}, "http/https"},
        FailureCase{"not_found", [](LocalServer& s) { return address_of(s, "/files/cert/UNKNOWN.pdf"); }, {}, "404"},
        FailureCase{"server_error", [](LocalServer& s) { return scripted(s, ScriptedReply::text("boom", 500)); }, {}, "500"},
        FailureCase{"cut_midway",
                    [](LocalServer& s) {
                        // The reply carries a complete PDF body, so what has to fail here is the
                        // connection and not the content check.
                        ScriptedReply reply = ScriptedReply::text(PDF_BODY, 200, "application/pdf");
                        reply.drop_connection = true;
                        return scripted(s, reply);
                    },
                    {}, "连接中断"},
        FailureCase{"dropped_connection", [](LocalServer& s) { return scripted(s, ScriptedReply::dropped()); }, {}, ""},
        FailureCase{"empty_body", [](LocalServer& s) { return scripted(s, ScriptedReply::empty(200)); }, {}, "为空"},
        FailureCase{"html_login_page",
                    [](LocalServer& s) { return scripted(s, ScriptedReply::text("<html>login</html>", 200)); },
                    {}, "不是所需的文件类型"},
        FailureCase{"text_shorter_than_a_signature",
                    [](LocalServer& s) { return scripted(s, ScriptedReply::text("%PD", 200)); },
                    {}, "不是所需的文件类型"},
        FailureCase{"over_size_limit",
                    [](LocalServer& s) { return scripted(s, ScriptedReply::text(PDF_BODY, 200, "application/pdf")); },
                    {.max_bytes = 1000}, "大小上限"},
        FailureCase{"over_size_limit_once_decoded",
                    [](LocalServer& s) {
                        // A small deflated body that grows past the limit when decoded.
                        const QByteArray big = "%PDF-1.4\n" + QByteArray(200000, 'x');
                        // qCompress puts a four-byte length before the zlib stream. Dropping it
                        // leaves the form that HTTP calls deflate. The decoded body has 9 + 200000
                        // = 200009 bytes against a limit of 10000, although the run of equal
                        // letters compresses to far less than the limit.
                        const QByteArray deflated = qCompress(big).mid(4);
                        ScriptedReply reply = ScriptedReply::text(deflated.toStdString(), 200, "application/pdf");
                        // Tells the client to decode the body; without this header the compressed
                        // bytes would be taken as the content and would not begin with the PDF
                        // signature.
                        reply.headers.emplace_back("Content-Encoding", "deflate");
                        return scripted(s, reply);
                    },
                    {.max_bytes = 10000}, "大小上限"},
        // A body the server closed early, sent without a length: only its
        // reading can tell it is cut short.
        FailureCase{"truncated_pdf",
                    [](LocalServer& s) {
                        // The first half still opens with the PDF signature, so the type check has
                        // nothing to object to and the missing end must be noticed.
                        const std::string whole = local_server::certificate_pdf("EVTEST01");
                        return scripted(s, ScriptedReply::text(whole.substr(0, whole.size() / 2), 200,
                                                               "application/pdf"));
                    },
                    {}, "不完整"},
        FailureCase{"truncated_png",
                    [](LocalServer& s) {
                        // The same cut for an image: the PNG signature is intact, but the image
                        // data stops halfway.
                        const std::string whole = local_server::certificate_png();
                        return scripted(s, ScriptedReply::text(whole.substr(0, whole.size() / 2), 200, "image/png"));
                    },
                    {}, "不完整"},
        // Data that keeps coming, too slowly to end within the bound.
        FailureCase{"trickling_server",
                    [](LocalServer& s) {
                        // Bytes keep arriving here, so the case relies on max_seconds, the bound
                        // on the whole transfer, and not on a wait for silence.
                        return scripted(s, ScriptedReply::text(PDF_BODY, 200, "application/pdf").throttled(40));
                    },
                    {.max_seconds = 1.0}, "未能完成"},
        FailureCase{"stalled_server",
                    [](LocalServer& s) {
                        // The reply is held back for 2.5 s, beyond the timeout_seconds of 1.0. No
                        // wording is asked for, only some error.
                        return scripted(s, ScriptedReply::text(PDF_BODY, 200, "application/pdf")
                                               .after(std::chrono::milliseconds(2500)));
                    },
                    {.timeout_seconds = 1.0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertDownload, InterruptionAbortsAStalledTransfer)
{
    // The reply is delayed by 20 s and the worker's own timeout is 60 s, both longer than the 10 s
    // wait below. Only the interruption can therefore end the run in time.
    server_.script_reply("/slow.pdf", ScriptedReply::text(PDF_BODY, 200, "application/pdf")
                                          .after(std::chrono::milliseconds(20000)));
    EvidenceCertDownloadWorker worker(url("/slow.pdf"), target(), {.timeout_seconds = 60.0});
    QStringList events;
    QObject::connect(&worker, &EvidenceCertDownloadWorker::finished_ok, &worker,
                     [&](const QString& path) { events << "ok:" + path; }, Qt::DirectConnection);
    QObject::connect(&worker, &EvidenceCertDownloadWorker::finished_error, &worker,
                     [&](const QString& message) { events << "error:" + message; }, Qt::DirectConnection);
    worker.start();
    // Gives the thread time to start and enter the transfer, so the request meets a download that
    // is waiting for data.
    QThread::msleep(300);
    worker.requestInterruption();
    ASSERT_TRUE(worker.wait(10000));
    // Comparing the whole list also rules out a success signal or a second error. The thread's
    // finished signal is not recorded in this test.
    EXPECT_EQ(events, QStringList{"error:证书下载已取消"});
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(CertDownload, RefusedAddressesNeverReachTheServer)
{
    // The host, port and path stay valid and only the scheme changes, so the refusal can come from
    // nothing else.
    const QString address = "ftp" + url("/files/cert/EVTEST01.pdf").mid(4);
    ASSERT_TRUE(download(address, target()).failed());
    // The error alone would not show when the address was refused; an empty request list proves
    // that the server was not asked first.
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace tessivo::gui
