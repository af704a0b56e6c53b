/*
 * Fills a dialog the caller owns from one struct of texts; running it and reading its result stay
 * with the caller. The widgets are created with the dialog as parent, so Qt frees them with it.
 * The object names come from the struct, which lets several notices share this layout and still be
 * told apart.
 */
#include "gui/dialogs/notice_dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs/plain_label.h"

namespace tessivo::gui {

void build_notice_dialog(QDialog& dialog, const NoticeDialogTexts& texts)
{
    dialog.setObjectName(QString::fromLatin1(texts.dialog_name));
    dialog.setWindowTitle(texts.window_title);
    dialog.setModal(true);
    dialog.setMinimumWidth(texts.minimum_width);

    auto* root = new QVBoxLayout(&dialog);
    root->setContentsMargins(28, 24, 28, 22);
    root->setSpacing(texts.section_spacing);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    auto* icon = plain_label(texts.icon, texts.icon_name, &dialog);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(48, 48);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    column->addWidget(plain_label(texts.headline, texts.headline_name, &dialog));
    column->addWidget(plain_label(texts.detail, texts.detail_name, &dialog, true));
    // tip_name is null by default, so a tip needs both its text and its name to appear; the
    // technical text below follows the same rule.
    if (!texts.tip.isEmpty() && texts.tip_name)
        column->addWidget(plain_label(texts.tip, texts.tip_name, &dialog, true));
    row->addLayout(column, 1);
    root->addLayout(row);

    if (!texts.tech.isEmpty() && texts.tech_name) {
        auto* tech = plain_label(texts.tech, texts.tech_name, &dialog, true);
        tech->setTextInteractionFlags(Qt::TextSelectableByMouse);
        root->addWidget(tech);
    }

    auto* ok = new QPushButton(QStringLiteral("我知道了"), &dialog);
    ok->setObjectName(QStringLiteral("primaryButton"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setMinimumHeight(44);
    // Enter presses this button, and the accept it leads to ends the modal run.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    root->addWidget(ok);
}

}  // namespace tessivo::gui
