/*
 * Builds a modal dialog from four texts: a header row, a rich-text body and one button that
 * accepts. The body's height is fixed once, in the constructor, from a trial layout of its text,
 * and longer texts scroll inside it. The factories differ only in their title, sign and HTML, and
 * each uses its title for both the window and the header.
 */
#include "gui/widgets/help_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "gui/widgets/widget_constants.h"

namespace tessivo::gui {

CopyrightSignatureHelpDialog::CopyrightSignatureHelpDialog(const HelpDialogContent& content,
                                                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("copyrightSignatureHelpDialog"));
    setWindowTitle(content.window_title.value);
    setModal(true);
    setMinimumWidth(480);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* icon = new QLabel(content.header_icon.value, this);
    icon->setObjectName(QStringLiteral("copyrightSignatureHelpIcon"));
    icon->setTextFormat(Qt::PlainText);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(40, 40);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new QLabel(content.header_title.value, this);
    title->setObjectName(QStringLiteral("copyrightSignatureHelpTitle"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch();
    root->addLayout(header);

    auto* body = new QTextBrowser(this);
    body->setObjectName(QStringLiteral("copyrightSignatureHelpBody"));
    body->setOpenExternalLinks(false);
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body->document()->setDocumentMargin(4);
    // The text and the margin are both set before the copy below is taken, so that both count in
    // the measured height.
    body->setHtml(content.html.value);
    // Measured on a copy: the browser lays its own document out at its
    // viewport's width whenever it likes, which would undo the text width.
    const std::unique_ptr<QTextDocument> measure(body->document()->clone());
    // Without a width, long paragraphs would not wrap and the height would come out too small.
    measure->setTextWidth(BODY_WIDTH);
    body->setFixedHeight(body_height_for(measure->size().height()));
    root->addWidget(body);

    auto* ok = new QPushButton(QStringLiteral("我知道了"), this);
    ok->setObjectName(QStringLiteral("copyrightSignatureHelpOkBtn"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setMinimumHeight(44);
    // As the default button it also answers the Enter key.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(ok);
}

// A height of 250.7 gives 250 + 12 = 262. A height of 180 gives 192, raised to 200, and 400 gives
// 412, cut to 320, where the scroll bar takes over.
int CopyrightSignatureHelpDialog::body_height_for(double document_height)
{
    const int truncated = static_cast<int>(document_height);
    return std::min(std::max(truncated + 12, BODY_MIN_HEIGHT), BODY_MAX_HEIGHT);
}

// The returned pointer owns the dialog, but a Qt parent deletes its children as well. When a
// parent is given, the pointer must therefore be destroyed before the parent is, or the dialog
// would be deleted twice.
CopyrightSignatureHelpDialog::Ptr CopyrightSignatureHelpDialog::for_watermark_signature(
    QWidget* parent)
{
    const QString title = QStringLiteral("版权签名说明");
    return std::make_unique<CopyrightSignatureHelpDialog>(
        HelpDialogContent{.window_title = title,
         .header_title = title,
         .header_icon = QStringLiteral("💡"),
         .html = COPYRIGHT_SIGNATURE_HELP_HTML},
        parent);
}

// The lifetime rule of for_watermark_signature holds here too.
CopyrightSignatureHelpDialog::Ptr CopyrightSignatureHelpDialog::for_blockchain_evidence(
    QWidget* parent)
{
    const QString title = QStringLiteral("至信链存证说明");
    return std::make_unique<CopyrightSignatureHelpDialog>(
        HelpDialogContent{.window_title = title,
         .header_title = title,
         .header_icon = QStringLiteral("🔗"),
         .html = BLOCKCHAIN_EVIDENCE_HELP_HTML},
        parent);
}

// The sign is a plain letter here; the header label centres it in its 40 x 40 box like the others.
// The lifetime rule is the same.
CopyrightSignatureHelpDialog::Ptr CopyrightSignatureHelpDialog::for_extract_evidence(
    QWidget* parent)
{
    const QString title = QStringLiteral("最佳举证姿势说明");
    return std::make_unique<CopyrightSignatureHelpDialog>(
        HelpDialogContent{.window_title = title,
         .header_title = title,
         .header_icon = QStringLiteral("i"),
         .html = EXTRACT_EVIDENCE_HELP_HTML},
        parent);
}

}  // namespace tessivo::gui
