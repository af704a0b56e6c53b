#pragma once
// Locking a report: its pages (and those of documents appended to it) copied
// into a new document without the source's information dictionary, links
// kept, encrypted with AES-256 (revision 6): no password to open, printing
// at low resolution only, everything else needs the owner password.
#include "api_client/http_transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessivo::report {

// Settings key of the owner password of locked reports.
inline constexpr const char* PDF_OWNER_PASSWORD_SETTING = "pdf_owner_password";

// The owner password: the setting when it is a non-empty text, otherwise a
// new random one (never logged, shown or stored).
QString pdf_owner_password();

struct LockedReport {
    QByteArray data;
    int page_count = 0;    // pages of the locked document
    QStringList left_out;  // why each appended document that is not in it was left out
};

// The locked document made of report's pages followed by the pages of each
// appended document (a chain certificate). An appended document is left out,
// with the reason in the user's words, when it cannot be read, has no pages
// or more than CERT_MAX_PAGES, has more than CERT_MAX_OBJECTS objects, or
// when reading it would decode more than CERT_MAX_DECODED_BYTES; its streams
// are copied as they are, never decoded. cancel (polled while the appended
// documents are read, copied and written) leaves them out; the report's own
// pages are always there. Throws RuntimeError when report cannot be read or
// the locked document cannot be written.
LockedReport lock_report_pdf(const QByteArray& report, const QList<QByteArray>& appended = {},
                             const api_client::CancelCheck& cancel = {});

// lock_report_pdf's document.
QByteArray lock_pdf_data(const QByteArray& report, const QList<QByteArray>& appended = {});

// Locks the PDF file at file_path in place. Throws NotFoundError
// "PDF 不存在，无法加锁: " + the absolute path when there is no such file.
void lock_pdf(const QString& file_path);

}  // namespace tessivo::report
