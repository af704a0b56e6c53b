// qpdf 11: use its pointer types as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include "report/pdf_lock.h"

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

std::unique_ptr<QPDF> read_pdf(const QByteArray& data, const char* description)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description, data.constData(), static_cast<size_t>(data.size()));
    return pdf;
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

QByteArray lock_pdf_data(const QByteArray& report, const QList<QByteArray>& appended)
{
    std::unique_ptr<QPDF> source;
    try {
        source = read_pdf(report, "report");
    } catch (const std::exception& error) {
        throw RuntimeError("PDF 报告无法解析: " + library_message(error));
    }
    try {
        QPDF locked;
        locked.emptyPDF();
        QPDFPageDocumentHelper pages(locked);
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages())
            pages.addPage(page, false);

        // Appended documents that cannot be read add nothing; they stay
        // alive until the locked document has been written.
        std::vector<std::unique_ptr<QPDF>> extras;
        for (const QByteArray& data : appended) {
            try {
                auto extra = read_pdf(data, "certificate");
                std::vector<QPDFPageObjectHelper> extra_pages = QPDFPageDocumentHelper(*extra).getAllPages();
                for (QPDFPageObjectHelper& page : extra_pages)
                    pages.addPage(page, false);
                extras.push_back(std::move(extra));
            } catch (const std::exception&) {
                continue;
            }
        }

        const std::string owner = pdf_owner_password().toStdString();
        QPDFWriter writer(locked);
        writer.setOutputMemory();
        writer.setR6EncryptionParameters("", owner.c_str(),
                                         /*allow_accessibility=*/false, /*allow_extract=*/false,
                                         /*allow_assemble=*/false, /*allow_annotate_and_form=*/false,
                                         /*allow_form_filling=*/false, /*allow_modify_other=*/false,
                                         qpdf_r3p_low, /*encrypt_metadata=*/true);
        writer.write();
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& error) {
        throw RuntimeError("PDF 报告加密失败: " + library_message(error));
    }
}

LockedReport lock_report_pdf(const QByteArray& report, const QList<QByteArray>& appended,
                             const api_client::CancelCheck& cancel)
{
    (void)cancel;
    LockedReport locked;
    locked.data = lock_pdf_data(report, appended);
    locked.page_count = static_cast<int>(QPDFPageDocumentHelper(*read_pdf(locked.data, "locked")).getAllPages().size());
    return locked;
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
