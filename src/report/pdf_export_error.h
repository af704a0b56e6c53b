#pragma once
// Plain-language texts for a failed PDF export: a headline and advice chosen
// by keywords in the error's message, and the message itself for support.
#include <QString>
#include <exception>

namespace tessivo::report {

struct PdfExportErrorText {
    QString headline;
    QString detail;
    QString tech_detail;
};

// The name of an error's kind, used when its message is empty
// ("FileNotFoundError" for a not-found error).
QString error_kind_name(const std::exception& error);

PdfExportErrorText format_pdf_export_error(const std::exception& error);
// The same for a message and the name of its kind.
PdfExportErrorText format_pdf_export_error(const QString& message, const QString& kind_name);

}  // namespace tessivo::report
