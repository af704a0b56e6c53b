/*
 * Loads the report's background picture from the Qt resources built into the program.
 */
#include "report/report_background.h"

#include "utils/errors.h"

#include <QFile>

static void init_report_resources()
{
    // The macro declares a function, so it must be used outside any namespace.
    Q_INIT_RESOURCE(report_resources);
}

namespace tessivo::report {

QImage load_report_background()
{
    static const bool initialised = (init_report_resources(), true);
    (void)initialised;
    QImage image(QStringLiteral(":/report/report_background.png"));
    if (image.isNull())
        throw RuntimeError("无法载入报告背景图");
    return image;
}

}  // namespace tessivo::report
