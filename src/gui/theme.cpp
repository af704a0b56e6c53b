#include "gui/theme.h"

#include "utils/app_dirs.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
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

namespace {

// The texts of the file dialog's type column, which qtbase_zh_CN does not
// hold (Qt names their context after the icon provider).
class FileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (!context || !source || qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("文件夹")},   {"File Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},    {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("替身")},      {"Unknown", QStringLiteral("未知")},
        };
        return texts.value(QByteArray(source));
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

void use_chinese_locale()
{
    // Qt reads the system locale from LC_ALL (before LC_TIME and LANG) once,
    // at its first use.
    const bool had_lc_all = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray lc_all = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    (void)QLocale::system();
    if (had_lc_all)
        qputenv("LC_ALL", lc_all);
    else
        qunsetenv("LC_ALL");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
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
    QCoreApplication::installTranslator(new FileTypeTranslator(QCoreApplication::instance()));
    return translator;
}

}  // namespace tessivo::gui
