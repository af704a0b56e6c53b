// The desktop seam: which links may be opened, the production desktop's
// requests (caught by URL handlers, so nothing is started) and the fake.
#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/desktop.h"
#include "support/fake_desktop.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakeDesktop;

// Receives what QDesktopServices would otherwise hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in arrival order, so a test can check how many requests got through as well as which
    // ones.
    QList<QUrl> urls;
public slots:
    // Qt invokes this by the name passed to setUrlHandler, so it must stay a slot taking one QUrl.
    // A rename here alone would still compile and then catch nothing at run time.
    void catch_url(const QUrl& url) { urls.append(url); }
};

// Scope guard for URL handlers, which are global to the process. Declare it after the catcher: it
// is then destroyed first, and Qt never keeps a handler whose object is gone.
class CaughtSchemes {
public:
    explicit CaughtSchemes(UrlCatcher& catcher)
    {
        // The file scheme is caught too, so open_file can be observed and a wrongly accepted file
        // link would land in the catcher instead of starting a program.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "catch_url");
    }
    ~CaughtSchemes()
    {
        // Must name the same schemes as the constructor, or a handler would outlive its catcher.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
};

TEST(OpenableWebUrl, OnlyHttpAndHttpsWithAHost)
{
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://cert.example.com/c/1.pdf", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/x", true},
        {"https://", false},
        {"https:///path-only", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/a", false},
        {"mailto:a@example.com", false},
        {"", false},
        {"example.com/no-scheme", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_openable_web_url(QUrl(QString::fromUtf8(c.url))), c.openable) << c.url;
}

TEST(QtDesktop, OpensWebLinksAndRefusesOthers)
{
    UrlCatcher catcher;
    CaughtSchemes caught(catcher);
    QtDesktop desktop;
    EXPECT_TRUE(desktop.open_url(QUrl(QStringLiteral("https://cert.example.com/c/1"))));
    EXPECT_FALSE(desktop.open_url(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(desktop.open_url(QUrl(QStringLiteral("javascript:alert(1)"))));
    // Three requests, one arrival: the refused file link did not reach its handler. The javascript
    // scheme has no handler here, so its return value alone covers it.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front(), QUrl(QStringLiteral("https://cert.example.com/c/1")));
}

TEST(QtDesktop, OpensAFileByItsAbsoluteLocalUrl)
{
    UrlCatcher catcher;
    CaughtSchemes caught(catcher);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is never created; only the path matters. An unescaped # would start a URL fragment
    // and cut the name short, so the round trip through toLocalFile shows the encoding is right.
    const QString path = dir.filePath(QStringLiteral("报告 #1 & more.pdf"));
    QtDesktop desktop;
    EXPECT_TRUE(desktop.open_file(path));
    EXPECT_FALSE(desktop.open_file(QString()));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls.front().isLocalFile());
    EXPECT_EQ(catcher.urls.front().toLocalFile(), path);
}

TEST(QtDesktop, RevealRefusesAnEmptyPath)
{
    QtDesktop desktop;
    EXPECT_FALSE(desktop.reveal_file(QString()));
}

TEST(FakeDesktop, RecordsRequestsAndAnswersAsTold)
{
    // Taken before the fake exists, to prove afterwards that the same object is back.
    Desktop* production = &desktop();
    {
        FakeDesktop fake;
        EXPECT_EQ(&desktop(), &fake);
        EXPECT_TRUE(desktop().open_url(QUrl(QStringLiteral("https://example.com/c"))));
        // Refused although the fake's result is still true, yet recorded all the same: the OpenUrl
        // targets below list both links.
        EXPECT_FALSE(desktop().open_url(QUrl(QStringLiteral("file:///etc/passwd"))));
        EXPECT_TRUE(desktop().reveal_file(QStringLiteral("/out/a_encrypted.png")));
        fake.set_result(false);
        EXPECT_FALSE(desktop().open_file(QStringLiteral("/out/report.pdf")));

        ASSERT_EQ(fake.calls().size(), 4u);
        EXPECT_EQ(fake.targets(FakeDesktop::Kind::OpenUrl),
                  (std::vector<QString>{"https://example.com/c", "file:///etc/passwd"}));
        EXPECT_EQ(fake.targets(FakeDesktop::Kind::RevealFile),
                  std::vector<QString>{"/out/a_encrypted.png"});
        EXPECT_EQ(fake.targets(FakeDesktop::Kind::OpenFile),
                  std::vector<QString>{"/out/report.pdf"});
    }
    EXPECT_EQ(&desktop(), production);
    EXPECT_NE(dynamic_cast<QtDesktop*>(production), nullptr);
}

}  // namespace
}  // namespace tessivo::gui

#include "desktop_test.moc"
