/*
 * Builds and runs the window shown after a single image has been stored as evidence, and reports
 * whether the user wants the certificate page. The constructor derives the paths once and lays out
 * the widgets; the copy and folder slots then work on those stored strings, not on the label
 * texts, which may be shortened. Both "完成" and the link button accept the dialog, so show() tells
 * them apart by open_evidence_page_, which it reads after the modal run while the stack dialog
 * still exists.
 */
#include "gui/dialogs/single_evidence_success_dialog.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "gui/desktop.h"
#include "gui/prompter.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

// Absolute with links resolved; the file need not exist. The path unchanged
// when the system cannot resolve it.
QString resolve_path(const QString& path)
{
    // An empty path stays empty and is not resolved against the working directory; on_copy_path
    // relies on this to do nothing.
    if (path.isEmpty())
        return path;
    std::error_code error;
    // UTF-16 in both directions keeps characters such as those of Chinese file names intact,
    // whatever the narrow encoding of the system.
    const std::filesystem::path given(path.toStdU16String());
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error)
        return path;
    // Links are resolved in the part that exists; the rest is appended and normalised. With
    // /a/link pointing to /b, /a/link/new.png becomes /b/new.png even before new.png exists.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        return path;
    return QString::fromStdU16String(resolved.u16string());
}

}  // namespace

SingleEvidenceSuccessDialog::SingleEvidenceSuccessDialog(const QString& cert_id,
                                                         const QString& output_path,
                                                         QWidget* parent)
    : QDialog(parent), cert_id_(cert_id.trimmed()), output_path_(output_path)
{
    // full_path_ is derived from resolved_path_, and the widgets below read both, so these two
    // lines must come first and in this order.
    resolved_path_ = resolve_path(output_path_);
    full_path_ = QDir::toNativeSeparators(resolved_path_);

    setObjectName(QStringLiteral("singleEvidenceSuccessDialog"));
    setWindowTitle(QStringLiteral("单次存证完成"));
    setModal(true);
    setMinimumWidth(500);
    setMaximumWidth(560);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 20);
    root->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* icon = new QLabel(QStringLiteral("✓"), this);
    icon->setObjectName(QStringLiteral("singleEvidenceSuccessIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(44, 44);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* header_texts = new QVBoxLayout();
    header_texts->setSpacing(4);
    auto* headline = new QLabel(QStringLiteral("至信链存证成功"), this);
    headline->setObjectName(QStringLiteral("singleEvidenceSuccessHeadline"));
    header_texts->addWidget(headline);
    auto* sub = new QLabel(QStringLiteral("水印已注入并完成上链，加密图已写入您选择的目录。"), this);
    sub->setObjectName(QStringLiteral("singleEvidenceSuccessSub"));
    sub->setWordWrap(true);
    header_texts->addWidget(sub);
    header->addLayout(header_texts, 1);
    root->addLayout(header);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("singleEvidenceSuccessCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(14, 12, 14, 12);
    card_layout->setSpacing(12);
    // The row copies through on_copy_cert_id, which takes cert_id_ whole, although the label may
    // show less of it.
    card_layout->addLayout(build_labeled_row(card, QStringLiteral("存证编号"), cert_id_,
                                             QStringLiteral("singleEvidenceSuccessCertValue"),
                                             QStringLiteral("复制"),
                                             &SingleEvidenceSuccessDialog::on_copy_cert_id));

    auto* file_block = new QVBoxLayout();
    file_block->setSpacing(6);
    auto* file_caption = new QLabel(QStringLiteral("加密图"), card);
    file_caption->setObjectName(QStringLiteral("singleEvidenceSuccessCaption"));
    file_block->addWidget(file_caption);
    auto* file_name = new QLabel(QFileInfo(resolved_path_).fileName(), card);
    file_name->setObjectName(QStringLiteral("singleEvidenceSuccessFileName"));
    file_name->setTextFormat(Qt::PlainText);
    file_block->addWidget(file_name);
    path_label_ = new QLabel(card);
    path_label_->setObjectName(QStringLiteral("singleEvidenceSuccessPathValue"));
    path_label_->setTextFormat(Qt::PlainText);
    path_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line is enough: the elided text is at most 420 px wide, and at the maximum width of 560
    // the dialog and card margins leave 560 - 56 - 28 = 476.
    path_label_->setWordWrap(false);
    refresh_path_elide();
    file_block->addWidget(path_label_);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addWidget(mini_button(card, QStringLiteral("打开文件夹"),
                                   &SingleEvidenceSuccessDialog::on_open_folder));
    copy_path_btn_ = mini_button(card, QStringLiteral("复制路径"),
                                 &SingleEvidenceSuccessDialog::on_copy_path);
    actions->addWidget(copy_path_btn_);
    actions->addStretch();
    file_block->addLayout(actions);
    card_layout->addLayout(file_block);
    root->addWidget(card);

    auto* tip = new QLabel(
        QStringLiteral("证书生成通常需 1–3 分钟，可在「存证证书管理」查看或下载。"), this);
    tip->setObjectName(QStringLiteral("singleEvidenceSuccessTip"));
    tip->setWordWrap(true);
    root->addWidget(tip);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(12);
    auto* link = new QPushButton(QStringLiteral("前往存证证书管理"), this);
    link->setObjectName(QStringLiteral("singleEvidenceSuccessLinkBtn"));
    link->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default. It is switched off here and in mini_button, so
    // that Enter falls to "完成" and does not leave for another page or open a folder.
    link->setAutoDefault(false);
    connect(link, &QPushButton::clicked, this, &SingleEvidenceSuccessDialog::on_go_evidence_page);
    footer->addWidget(link);
    footer->addStretch();
    auto* done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("primaryButton"));
    done->setCursor(Qt::PointingHandCursor);
    done->setMinimumHeight(42);
    done->setMinimumWidth(108);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    root->addLayout(footer);
}

bool SingleEvidenceSuccessDialog::show(QWidget* parent, const QString& cert_id,
                                       const QString& output_path)
{
    SingleEvidenceSuccessDialog dialog(cert_id, output_path, parent);
    prompter().exec_dialog(dialog);
    return dialog.open_evidence_page();
}

// Makes a caption above a value with its copy button and returns the layout without an owner; the
// caller must add it to another layout, as the constructor does with the card's.
QVBoxLayout* SingleEvidenceSuccessDialog::build_labeled_row(
    QWidget* parent, const QString& caption, const QString& value,
    const QString& value_object_name, const QString& copy_label,
    void (SingleEvidenceSuccessDialog::*on_copy)())
{
    auto* block = new QVBoxLayout();
    block->setSpacing(6);
    auto* caption_label = new QLabel(caption, parent);
    caption_label->setObjectName(QStringLiteral("singleEvidenceSuccessCaption"));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The value comes from the server: the label shows a bounded part of it.
    auto* value_label = new QLabel(utils::shown_text(value), parent);
    value_label->setObjectName(value_object_name);
    value_label->setTextFormat(Qt::PlainText);
    value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_label->setWordWrap(true);
    QPushButton* copy = mini_button(parent, copy_label, on_copy);
    // The caption decides which button on_copy_cert_id flashes. If the text passed by the
    // constructor changes and this one does not, copy_cert_btn_ stays null: the identifier is
    // still copied, but flash_button returns at once.
    if (caption == QStringLiteral("存证编号"))
        copy_cert_btn_ = copy;
    row->addWidget(value_label, 1);
    row->addWidget(copy, 0, Qt::AlignTop | Qt::AlignRight);
    block->addWidget(caption_label);
    block->addLayout(row);
    return block;
}

QPushButton* SingleEvidenceSuccessDialog::mini_button(QWidget* parent, const QString& text,
                                                      void (SingleEvidenceSuccessDialog::*handler)())
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("singleEvidenceSuccessMiniBtn"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void SingleEvidenceSuccessDialog::flash_button(QPushButton* button, const QString& text,
                                               const QString& restore)
{
    if (!button)
        return;
    button->setText(text);
    // With the button as context, Qt drops the call if the button is destroyed first. The caller
    // passes restore, because a second click during the flash would otherwise read "已复制" as the
    // label to put back. Clicks at 0 and 1000 ms restore the text at 1500 and 2500 ms.
    QTimer::singleShot(FLASH_MS, button, [button, restore] { button->setText(restore); });
}

void SingleEvidenceSuccessDialog::refresh_path_elide()
{
    const QFontMetrics metrics(path_label_->font());
    // Eliding in the middle keeps the start of the path and the file name visible; the tooltip
    // holds the whole path.
    path_label_->setText(metrics.elidedText(full_path_, Qt::ElideMiddle, PATH_ELIDE_WIDTH));
    path_label_->setToolTip(full_path_);
}

void SingleEvidenceSuccessDialog::on_copy_cert_id()
{
    // The constructor trimmed the identifier, so one of blanks only ends here and the clipboard
    // keeps its contents.
    if (cert_id_.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(cert_id_);
    flash_button(copy_cert_btn_, QStringLiteral("已复制"), QStringLiteral("复制"));
}

void SingleEvidenceSuccessDialog::on_copy_path()
{
    if (full_path_.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(full_path_);
    flash_button(copy_path_btn_, QStringLiteral("已复制"), QStringLiteral("复制路径"));
}

void SingleEvidenceSuccessDialog::on_open_folder()
{
    // Asks the system to show the file in its folder first; the plain folder is tried only when
    // that reports failure, and a warning follows only when no folder can be opened either.
    if (desktop().reveal_file(full_path_))
        return;
    const QFileInfo target(resolved_path_);
    const QString folder = target.isFile() ? target.absolutePath() : resolved_path_;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        if (!desktop().open_file(folder))
            prompter().warning(this, QStringLiteral("无法打开"),
                               QStringLiteral("系统未能打开保存目录（没有可用的文件管理器），请手动打开：\n") +
                                   QDir::toNativeSeparators(folder));
        return;
    }
    prompter().warning(this, QStringLiteral("无法打开"),
                       QStringLiteral("未找到保存目录：\n") + QDir::toNativeSeparators(folder));
}

void SingleEvidenceSuccessDialog::on_go_evidence_page()
{
    // Set before accept(), since show() reads the flag once the modal run has ended.
    open_evidence_page_ = true;
    accept();
}

}  // namespace tessivo::gui
