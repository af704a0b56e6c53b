// qpdf 11: use its pointer types as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include "report/pdf_lock.h"

#include "report/bounded_pdf.h"
#include "report/report_file_write.h"
#include "report/report_paths.h"

#include "utils/app_config.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <utility>
#include <vector>

namespace tessivo::report {

namespace {

// Messages of the PDF library may name it; what the user sees must not, as
// the export error texts would take that for a missing component.
std::string library_message(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    text.replace(QStringLiteral("qpdf"), QStringLiteral("PDF"), Qt::CaseInsensitive);
    return text.toStdString();
}

QString random_password()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int group = 0; group < 4; ++group) {
        if (group > 0)
            password += QLatin1Char('-');
        for (int i = 0; i < 5; ++i)
            password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    }
    return password;
}

struct WrittenDocument {
    QByteArray data;
    int pages = 0;
};

// The locked document of report's pages and those of appended. A non-null
// cancel is polled while the appended pages are copied and while the
// document is written; it stops both with MergeCancelled.
WrittenDocument write_locked(QPDF& report, const std::vector<OpenedDocument>& appended, const std::string& owner,
                             const api_client::CancelCheck* cancel)
{
    QPDF locked;
    locked.emptyPDF();
    QPDFPageDocumentHelper pages(locked);
    WrittenDocument written;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(report).getAllPages()) {
        pages.addPage(page, false);
        ++written.pages;
    }
    for (const OpenedDocument& document : appended) {
        for (const QPDFPageObjectHelper& page : document.pages) {
            if (cancel_requested(cancel))
                throw MergeCancelled();
            pages.addPage(page, false);
            ++written.pages;
        }
    }

    QPDFWriter writer(locked);
    writer.setOutputMemory();
    // Streams are copied as they are, never decoded and encoded anew (as
    // compressing would do for the older filters): the data of a
    // certificate could decode to any size, and the encryption works on the
    // encoded data.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setR6EncryptionParameters("", owner.c_str(),
                                     /*allow_accessibility=*/false, /*allow_extract=*/false,
                                     /*allow_assemble=*/false, /*allow_annotate_and_form=*/false,
                                     /*allow_form_filling=*/false, /*allow_modify_other=*/false,
                                     qpdf_r3p_low, /*encrypt_metadata=*/true);
    if (cancel && *cancel)
        writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>([cancel](int) {
            if (cancel_requested(cancel))
                throw MergeCancelled();
        }));
    writer.write();
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    written.data = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                              static_cast<qsizetype>(buffer->getSize()));
    return written;
}

}  // namespace

QString pdf_owner_password()
{
    try {
        const utils::JsonObject config = utils::load_app_config();
        const auto it = config.find(PDF_OWNER_PASSWORD_SETTING);
        if (it != config.end() && it->is_string() && !it->get<std::string>().empty())
            return QString::fromStdString(it->get<std::string>());
    } catch (const std::exception&) {
        // Unreadable settings: no password configured.
    }
    return random_password();
}

LockedReport lock_report_pdf(const QByteArray& report, const QList<QByteArray>& appended,
                             const api_client::CancelCheck& cancel)
{
    std::unique_ptr<QPDF> source;
    try {
        source = read_pdf(report, "report");
    } catch (const std::exception& error) {
        throw RuntimeError("PDF 报告无法解析: " + library_message(error));
    }

    LockedReport locked;
    std::vector<OpenedDocument> merged;
    for (const QByteArray& data : appended) {
        try {
            if (cancel && cancel())
                throw MergeCancelled();
            merged.push_back(open_appended(data, cancel));
        } catch (const LeftOut& left) {
            locked.left_out.append(left.reason());
        } catch (const MergeCancelled&) {
            locked.left_out.append(cancelled_reason());
        } catch (const std::exception&) {
            locked.left_out.append(unreadable_reason());
        }
    }

    try {
        const std::string owner = pdf_owner_password().toStdString();
        WrittenDocument written;
        if (merged.empty()) {
            written = write_locked(*source, {}, owner, nullptr);
        } else {
            // The report's own pages are always written: when the appended
            // ones are cancelled or fail, the report is written without them.
            QString reason;
            try {
                written = write_locked(*source, merged, owner, &cancel);
            } catch (const MergeCancelled&) {
                reason = cancelled_reason();
            } catch (const std::exception&) {
                reason = write_failed_reason();
            }
            if (!reason.isEmpty()) {
                for (size_t i = 0; i < merged.size(); ++i)
                    locked.left_out.append(reason);
                written = write_locked(*source, {}, owner, nullptr);
            }
        }
        locked.data = written.data;
        locked.page_count = written.pages;
    } catch (const std::exception& error) {
        throw RuntimeError("PDF 报告加密失败: " + library_message(error));
    }
    return locked;
}

QByteArray lock_pdf_data(const QByteArray& report, const QList<QByteArray>& appended)
{
    return lock_report_pdf(report, appended).data;
}

void lock_pdf(const QString& file_path)
{
    const QString absolute = absolute_path(file_path);
    if (!QFileInfo(absolute).isFile())
        throw NotFoundError(("PDF 不存在，无法加锁: " + QDir::toNativeSeparators(absolute)).toStdString());
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(("PDF 报告读取失败 " + QDir::toNativeSeparators(absolute) + ": " + file.errorString())
                          .toStdString());
    const QByteArray data = file.readAll();
    file.close();
    write_file_atomically(absolute, lock_pdf_data(data));
}

}  // namespace tessivo::report
