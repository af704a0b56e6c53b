#include "gui/theme.h"

#include "utils/app_dirs.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringDecoder>
#include <QTranslator>

namespace tessivo::gui {

QString load_app_stylesheet()
{
    const QString path = utils::get_resource_path(STYLESHEET_RESOURCE);
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError("无法读取样式表 " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError("无法读取样式表 " + path.toStdString() + ": " + file.errorString().toStdString());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw ValueError("样式表不是有效的 UTF-8 文本: " + path.toStdString());
    // A byte order mark at the start is no part of the sheet.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QTranslator* install_qt_translation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace tessivo::gui
