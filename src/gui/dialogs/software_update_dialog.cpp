/*
 * Turns the server's update information into a dialog and records how the user leaves it. The
 * constructor reads the JSON once: it settles force_update_ and download_url_, which the slots use
 * later, and bounds the version and the release notes before they reach a widget. The download
 * slot leaves the dialog open, while reject() closes it and, for a forced update, notes that the
 * application is to quit.
 */
#include "gui/dialogs/software_update_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "api_client/update_check.h"
#include "gui/desktop.h"
#include "gui/dialogs/plain_label.h"
#include "gui/prompter.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

namespace {

// Most characters and lines of the server's changelog and version that the
// dialog shows.
constexpr qsizetype CHANGELOG_CHARS = 2000;
constexpr qsizetype CHANGELOG_LINES = 40;
constexpr qsizetype VERSION_CHARS = 40;

// A member's text form, trimmed; "" when it is absent or null.
QString member_text(const utils::Json& info, const char* key)
{
    // Null is tested before the conversion, so that a missing member yields an empty string and
    // not the text form of null.
    const utils::Json& value = utils::json_member(info, key);
    if (value.is_null())
        return QString();
    return utils::strip_text(utils::json_text_form(value));
}

}  // namespace

SoftwareUpdateDialog::SoftwareUpdateDialog(const utils::Json& update_info,
                                           const QString& current_version, QWidget* parent)
    : QDialog(parent)
{
    // Read first, because it chooses the window title, the hint and whether a skip button exists.
    force_update_ = api_client::update_is_forced(update_info);
    const utils::Json& url = utils::json_member(update_info, "download_url");
    download_url_ = utils::json_is_set(url) ? member_text(update_info, "download_url") : QString();
    // Shortened once here, as the title and the subtitle both show it.
    const QString latest = utils::shown_line(member_text(update_info, "version"), VERSION_CHARS);
    const utils::Json& changelog = utils::json_member(update_info, "changelog");
    // Without a changelog the box shows a fixed sentence saying there are no notes.
    const QString notes = utils::json_is_set(changelog) ? member_text(update_info, "changelog")
                                                        : QStringLiteral("暂无更新说明");

    setObjectName(QStringLiteral("softwareUpdateDialog"));
    setWindowTitle(force_update_ ? QStringLiteral("需要更新") : QStringLiteral("发现新版本"));
    setModal(true);
    setMinimumWidth(480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(14);

    auto* title = plain_label(QStringLiteral("发现新版本 ") + latest, "softwareUpdateTitle", this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* subtitle = plain_label(QStringLiteral("当前版本 v") + current_version +
                                     QStringLiteral("  →  最新版本 v") + latest,
                                 "softwareUpdateSubtitle", this);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    if (force_update_) {
        auto* hint = plain_label(QStringLiteral("本次为强制更新，请下载安装新版本后继续使用。"),
                                 "softwareUpdateForceHint", this);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
    }

    layout->addWidget(plain_label(QStringLiteral("更新日志"), "softwareUpdateLogLabel", this));

    auto* notes_box = new QTextBrowser(this);
    notes_box->setObjectName(QStringLiteral("softwareUpdateChangelog"));
    // The text widget must not follow links by itself; an address is opened only by the download
    // slot.
    notes_box->setOpenLinks(false);
    notes_box->setOpenExternalLinks(false);
    notes_box->setPlainText(utils::shown_text(notes, CHANGELOG_CHARS, CHANGELOG_LINES));
    // Between 140 and 220 px, so long notes scroll inside the box and do not stretch the dialog.
    notes_box->setMinimumHeight(140);
    notes_box->setMaximumHeight(220);
    layout->addWidget(notes_box);

    auto* download = new QPushButton(QStringLiteral("立即下载更新"), this);
    download->setObjectName(QStringLiteral("softwareUpdateDownloadBtn"));
    download->setCursor(Qt::PointingHandCursor);
    download->setMinimumHeight(46);
    connect(download, &QPushButton::clicked, this, &SoftwareUpdateDialog::on_download_clicked);
    layout->addWidget(download);

    // The skip button goes through the same reject() slot; as it exists only without force, it
    // never asks to quit.
    if (!force_update_) {
        auto* skip = new QPushButton(QStringLiteral("暂不更新"), this);
        skip->setObjectName(QStringLiteral("softwareUpdateSkipBtn"));
        skip->setCursor(Qt::PointingHandCursor);
        skip->setMinimumHeight(40);
        connect(skip, &QPushButton::clicked, this, &SoftwareUpdateDialog::reject);
        layout->addWidget(skip);
    }
}

void SoftwareUpdateDialog::on_download_clicked()
{
    // Strict parsing turns a malformed address into an invalid URL; the tolerant default would try
    // to repair it.
    const QUrl url(download_url_, QUrl::StrictMode);
    if (download_url_.isEmpty() || !is_openable_web_url(url)) {
        prompter().warning(this, QStringLiteral("无法打开链接"),
                           QStringLiteral("服务端未配置下载地址，请联系客服。"));
        return;
    }
    if (desktop().open_url(url))
        return;
    // The address comes from the server: the box shows a bounded part of it.
    prompter().warning(this, QStringLiteral("无法打开链接"),
                       QStringLiteral("未能调用默认浏览器打开下载地址，请复制以下链接到浏览器中打开：\n") +
                           utils::shown_line(download_url_));
}

void SoftwareUpdateDialog::reject()
{
    // Recorded before the base class ends the modal run, so whoever ran the dialog finds it set on
    // return.
    if (force_update_)
        quit_requested_ = true;
    QDialog::reject();
}

}  // namespace tessivo::gui
