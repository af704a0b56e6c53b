#pragma once
// Opening a PDF document from outside (a chain certificate) within bounds:
// its pages, its objects and what reading it decodes are limited before the
// PDF library opens it, so that a hostile file costs bounded time and memory
// and is left out with a reason in the user's words instead.
// POINTERHOLDER_TRANSITION 4 must be defined before this header.
#include "api_client/http_transport.h"

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace tessivo::report {

// An appended document that stays out of the report, and why.
class LeftOut : public std::exception {
public:
    explicit LeftOut(QString reason) : reason_(std::move(reason)) {}
    const char* what() const noexcept override { return "appended document left out"; }
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// The merge was cancelled.
class MergeCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "merge cancelled"; }
};

// A document that may be merged, open until the document it goes into has
// been written.
struct OpenedDocument {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

// Opens a certificate within the bounds; throws LeftOut with the reason,
// MergeCancelled, or the library's error for an unreadable document.
OpenedDocument open_appended(const QByteArray& data, const api_client::CancelCheck& cancel);

// The library's reading of data, warnings kept quiet.
std::unique_ptr<QPDF> read_pdf(const QByteArray& data, const char* description);

bool cancel_requested(const api_client::CancelCheck* cancel);

// Why a certificate is not in the report, for the cases its merge decides.
QString unreadable_reason();
QString cancelled_reason();
QString write_failed_reason();

}  // namespace tessivo::report
