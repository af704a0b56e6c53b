#include "report/report_font.h"

#include "platform/fonts.h"
#include "utils/app_config.h"
#include "utils/errors.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>

#include <string_view>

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

// Characters of the reports' own texts beyond the Chinese ones: the bullet,
// the middle dot, the brackets and marks of the titles and verdicts.
constexpr char32_t REPORT_CHARACTERS[] = U"\u2022\u00b7\u2265\u300c\u300d\u300e\u300f\u3010\u3011\uff08\uff09"
                                         U"\u300a\u300b\u3001\uff0c\u3002\uff1a\uff1b\u2026\u6eaf\u7ef4";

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

struct LoadedFace {
    int id = -1;
    QString family;  // empty when the file could not be loaded
    QString file;
};

LoadedFace load_face(const QString& file)
{
    LoadedFace face;
    face.file = file;
    face.id = QFontDatabase::addApplicationFont(file);
    const QStringList families = face.id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(face.id);
    if (families.isEmpty()) {
        if (face.id >= 0)
            QFontDatabase::removeApplicationFont(face.id);
        face.id = -1;
        return face;
    }
    // Faces of a collection are listed in their order, so the first family
    // is the face at index 0.
    face.family = families.first();
    return face;
}

bool covers_report_characters(const QString& family)
{
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    for (const char32_t c : std::u32string_view(REPORT_CHARACTERS))
        if (!raw.supportsCharacter(static_cast<uint>(c)))
            return false;
    return true;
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

    // The first candidate must load; a later one is taken instead only when
    // it holds every character the reports draw and the first does not.
    const LoadedFace first = load_face(candidates.first());
    if (first.family.isEmpty())
        throw RuntimeError("无法加载报告字体: " + candidates.first().toStdString());
    LoadedFace chosen = first;
    if (!covers_report_characters(first.family)) {
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            const LoadedFace other = load_face(candidates[i]);
            if (other.family.isEmpty())
                continue;
            if (covers_report_characters(other.family)) {
                chosen = other;
                break;
            }
            QFontDatabase::removeApplicationFont(other.id);
        }
        if (chosen.id != first.id)
            QFontDatabase::removeApplicationFont(first.id);
    }
    font.family = chosen.family;
    font.file = chosen.file;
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
