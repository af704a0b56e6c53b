#include "report/report_font.h"

#include "platform/fonts.h"
#include "utils/app_config.h"
#include "utils/errors.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

namespace tessivo::report {

namespace {

struct RegisteredFont {
    QString family;
    QString file;
};

QMutex& font_mutex()
{
    static QMutex mutex;
    return mutex;
}

RegisteredFont& registered_font()
{
    static RegisteredFont font;
    return font;
}

QString configured_font_file()
{
    try {
        const utils::JsonObject config = utils::load_app_config();
        const auto it = config.find(REPORT_FONT_FILE_SETTING);
        if (it != config.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>()).trimmed();
    } catch (const std::exception&) {
        // Unreadable settings only mean that no file was configured.
    }
    return {};
}

}  // namespace

QString register_chinese_font()
{
    QMutexLocker lock(&font_mutex());
    RegisteredFont& font = registered_font();
    if (!font.family.isEmpty())
        return FONT_NAME;

    const QStringList candidates = platform::report_font_candidates(configured_font_file());
    if (candidates.isEmpty())
        throw NotFoundError(FONT_MISSING_MESSAGE);
    if (!QGuiApplication::instance())
        throw RuntimeError("报告字体需要在应用程序对象创建之后注册");

    const QString& file = candidates.first();
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        if (id >= 0)
            QFontDatabase::removeApplicationFont(id);
        throw RuntimeError("无法加载报告字体: " + file.toStdString());
    }
    // Faces of a collection are listed in their order, so the first family
    // is the face at index 0.
    font.family = families.first();
    font.file = file;
    return FONT_NAME;
}

QString report_font_family()
{
    QMutexLocker lock(&font_mutex());
    return registered_font().family;
}

QString report_font_file()
{
    QMutexLocker lock(&font_mutex());
    return registered_font().file;
}

}  // namespace tessivo::report
