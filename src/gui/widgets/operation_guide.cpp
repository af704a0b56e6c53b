/*
 * Builds a frame around one word-wrapped label and names both for the style sheet; label and
 * layout are children of the frame, so Qt frees them with it.
 */
#include "gui/widgets/operation_guide.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessivo::gui {

const QString OperationGuide::DEFAULT_TEXT =
    QStringLiteral("操作三步曲：拖入图片 → 输入防伪暗号 → 一键加密");

OperationGuide::OperationGuide(const QString& text, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("operationGuide"));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("guideText"));
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(label);
}

}  // namespace tessivo::gui
