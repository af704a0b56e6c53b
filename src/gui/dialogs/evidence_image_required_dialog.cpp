/*
 * Builds a one-button hint and, once it has closed, moves the keyboard focus to the drop zone of
 * the page that asked. The dialog result is ignored, since there is nothing to choose.
 */
#include "gui/dialogs/evidence_image_required_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs/drop_zone_host.h"
#include "gui/prompter.h"
#include "gui/widgets/drop_zone.h"

namespace tessivo::gui {

EvidenceImageRequiredDialog::EvidenceImageRequiredDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("evidenceImageRequiredDialog"));
    setWindowTitle(QStringLiteral("请添加图片"));
    setModal(true);
    setMinimumWidth(420);

    // Installed on the dialog directly; the nested layouts get their owner when they are added to
    // it, and the labels and button are children of the dialog, so all of them go with it.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 22);
    root->setSpacing(20);

    auto* body = new QHBoxLayout();
    body->setSpacing(16);
    auto* icon = new QLabel(QStringLiteral("\U0001F5BC"), this);
    icon->setObjectName(QStringLiteral("evidenceImageRequiredIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(48, 48);
    body->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* headline = new QLabel(QStringLiteral("请先添加待存证图片"), this);
    headline->setObjectName(QStringLiteral("evidenceImageRequiredHeadline"));
    headline->setWordWrap(true);
    texts->addWidget(headline);
    auto* detail = new QLabel(
        QStringLiteral("将 1 张原创作品拖入页面上方的虚线拖放区，或点击该区域从本地选择图片文件，"
                       "然后再提交上链存证。"),
        this);
    detail->setObjectName(QStringLiteral("evidenceImageRequiredDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    body->addLayout(texts, 1);
    root->addLayout(body);

    auto* ok = new QPushButton(QStringLiteral("我知道了"), this);
    ok->setObjectName(QStringLiteral("evidenceImageRequiredOkBtn"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setMinimumHeight(44);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(ok);
}

void EvidenceImageRequiredDialog::prompt(QWidget* parent)
{
    {
        // The block destroys the dialog before the focus is moved, so the focus request is made
        // with the hint gone.
        EvidenceImageRequiredDialog dialog(parent);
        prompter().exec_dialog(dialog);
    }
    // DropZoneHost is not a QWidget, so the page is found by a runtime cross-cast. A null parent,
    // or one that does not implement the interface, gives null and the focus stays as it is.
    if (auto* host = dynamic_cast<DropZoneHost*>(parent)) {
        if (DropZone* zone = host->drop_zone())
            zone->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tessivo::gui
