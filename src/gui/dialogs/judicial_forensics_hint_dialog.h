#pragma once
// The hint of the judicial-forensics request form, in place of a standard
// message box: what is still missing before the request can be sent. Its
// completeness check answers true when nothing is missing, otherwise shows
// the hint modally and answers false, however the hint is closed.
#include <QDialog>
#include <QString>

namespace tessivo::gui {

// The four required values of a request, each as the form passes it
// (trimmed; "" counts as missing).
struct ForensicsFormValues {
    QString url;
    QString contact;
    QString task;
    QString forensics_type;
};

struct ForensicsHintTexts {
    QString window_title = QStringLiteral("请完善信息");
    QString headline = QStringLiteral("请补充必填信息");
    QString detail = {};
};

class JudicialForensicsFormHintDialog : public QDialog {
    Q_OBJECT

public:
    explicit JudicialForensicsFormHintDialog(QWidget* parent = nullptr,
                                             const ForensicsHintTexts& texts = {});

    // True when no value is missing; otherwise runs the hint over parent and
    // returns false.
    static bool show_missing_required(QWidget* parent, const ForensicsFormValues& values);

    // The hint's detail text for these values; "" when nothing is missing.
    static QString missing_required_detail(const ForensicsFormValues& values);
};

}  // namespace tessivo::gui
