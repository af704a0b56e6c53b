#pragma once
// A strip with one word-wrapped hint naming the steps of a page's work. The
// text is fixed at construction; the look comes from the style sheet
// ("operationGuide", "guideText").
#include <QFrame>
#include <QString>

namespace tessivo::gui {

class OperationGuide : public QFrame {
    Q_OBJECT
public:
    static const QString DEFAULT_TEXT;

    explicit OperationGuide(const QString& text = DEFAULT_TEXT, QWidget* parent = nullptr);
};

}  // namespace tessivo::gui
