/*
 * Turns clicks and drops into a list of image paths. Both routes filter paths by suffix and meet
 * in apply_paths, which asks the parent's gate, cuts the list to one path in single-file mode,
 * updates the zone and then emits files_dropped. set_file_paths joins later, at show_selection,
 * and so skips the gate and the signal. The hover look hangs on the dynamic property dragHover,
 * and a change to it shows only after repolish.
 */
#include "gui/widgets/drop_zone.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSizePolicy>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/prompter.h"
#include "gui/widgets/drop_selection_gate.h"
#include "gui/widgets/widget_constants.h"

namespace tessivo::gui {

namespace {

constexpr int kSingleFileHeight = 172;
constexpr int kMultiFileHeight = 220;
constexpr int kSingleFileBottomStretch = 4;
constexpr int kMultiFileBottomStretch = 3;

// Keeps the order of the dragged URLs and leaves out whatever is not an image, so a mixed drag
// counts by its images alone. A URL that is not a local file gives an empty path, which matches no
// suffix.
QStringList local_image_paths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        if (DropZone::is_image_path(path))
            paths.append(path);
    }
    return paths;
}

}  // namespace

const QString DropZone::DEFAULT_PRIMARY = QStringLiteral("点击此处或将图片拖拽至此");
const QString DropZone::DEFAULT_SECONDARY = QStringLiteral("支持 PNG / JPG / WEBP 等常见格式");

DropZone::DropZone(const QString& primary, const QString& secondary,
                   const DropZoneOptions& options)
    : QFrame(options.parent)
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);

    // An explicit height wins over the mode's default. It also pins a multi-file zone:
    // fixed_height 300 gives exactly 300, while without it the zone starts at 220 and may grow.
    const int zone_height = options.fixed_height.value_or(
        options.single_file ? kSingleFileHeight : kMultiFileHeight);
    setMinimumHeight(zone_height);
    if (options.fixed_height || options.single_file) {
        setMaximumHeight(zone_height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const int bottom_stretch = options.hint_bottom_stretch.value_or(
        options.single_file ? kSingleFileBottomStretch : kMultiFileBottomStretch);

    single_file_ = options.single_file;
    // An empty text selects the built-in one. The results are kept because reset() writes them
    // back into the labels.
    default_primary_ = primary.isEmpty() ? DEFAULT_PRIMARY : primary;
    default_secondary_ = secondary.isEmpty() ? DEFAULT_SECONDARY : secondary;

    primary_label_ = new QLabel(default_primary_, this);
    primary_label_->setObjectName(QStringLiteral("dropZonePrimary"));
    primary_label_->setAlignment(Qt::AlignCenter);
    // It shows file names, which may hold '<' and '&': never markup.
    primary_label_->setTextFormat(Qt::PlainText);
    secondary_label_ = new QLabel(default_secondary_, this);
    secondary_label_->setObjectName(QStringLiteral("dropZoneSecondary"));
    secondary_label_->setAlignment(Qt::AlignCenter);

    auto* hint_host = new QWidget(this);
    hint_host->setObjectName(QStringLiteral("dropZoneHintHost"));
    // Mouse events over the hint go to the zone below, so a click on the text opens the dialog
    // too.
    hint_host->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hint_host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* hint_box = new QVBoxLayout(hint_host);
    hint_box->setContentsMargins(0, 0, 0, 0);
    hint_box->setSpacing(8);
    // Adding the labels moves them from the zone to hint_host, whose mouse transparency also
    // covers its children.
    hint_box->addWidget(primary_label_);
    hint_box->addWidget(secondary_label_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 12);
    outer->addStretch(1);
    outer->addWidget(hint_host, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Spare height is shared 1 to bottom_stretch above and below the hint; the single-file default
    // of 4 leaves about a fifth of it above.
    outer->addStretch(bottom_stretch);
    outer->setStretch(0, 1);
    outer->setStretch(2, bottom_stretch);
}

// Only the path is lower-cased, so an entry of IMAGE_SUFFIXES must itself be in lower case to
// match.
bool DropZone::is_image_path(const QString& path)
{
    const QString lower = path.toLower();
    for (const QString& suffix : IMAGE_SUFFIXES) {
        if (lower.endsWith(suffix))
            return true;
    }
    return false;
}

std::optional<QString> DropZone::first_path() const
{
    if (file_paths_.isEmpty())
        return std::nullopt;
    return file_paths_.first();
}

void DropZone::show_first_path(const QStringList& paths, QLabel* label)
{
    if (!paths.isEmpty() && label)
        label->setText(QDir::toNativeSeparators(paths.first()));
}

// Looks the parent up at every call, because a layout may give the zone a new parent after
// construction. Only the direct parent counts, not a widget further up; with no parent the cast
// gives null and the selection is allowed.
bool DropZone::selection_allowed() const
{
    if (const auto* gate = dynamic_cast<const DropSelectionGate*>(parent()))
        return gate->accepts_drop_selection();
    return true;
}

// The common end of clicks and drops. The gate is asked here again because it may have closed
// since the dialog opened or the drag entered.
void DropZone::apply_paths(QStringList paths)
{
    if (paths.isEmpty() || !selection_allowed())
        return;
    if (single_file_)
        paths = QStringList{paths.first()};
    // The selection is stored before the signal goes out, so a slot that calls file_paths() sees
    // the new one.
    show_selection(paths);
    emit files_dropped(paths);
}

// Paths are taken as given, without the suffix check that picks and drops go through.
void DropZone::set_file_paths(const QStringList& paths)
{
    if (paths.isEmpty()) {
        reset();
        return;
    }
    show_selection(single_file_ ? QStringList{paths.first()} : paths);
}

// Needs a non-empty list, which both callers ensure. One path shows its file name, three show the
// count 3; the second hint line stays hidden until reset().
void DropZone::show_selection(const QStringList& paths)
{
    file_paths_ = paths;
    if (paths.size() == 1)
        primary_label_->setText(QStringLiteral("已就绪：") + QFileInfo(paths.first()).fileName());
    else
        primary_label_->setText(QStringLiteral("已就绪：共 ") + QString::number(paths.size())
                                + QStringLiteral(" 张图片"));
    secondary_label_->hide();
}

void DropZone::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    if (!selection_allowed()) {
        // Accepting ends the press here, so a locked zone does not pass it on to its parent.
        event->accept();
        return;
    }
    if (single_file_) {
        const QString path = prompter().open_file_name(
            this, QStringLiteral("选择待检测图片"), QString(), IMAGE_FILTER);
        // The suffix is checked again so that the result does not depend on the dialog applying
        // its filter.
        if (!path.isEmpty() && is_image_path(path)) {
            apply_paths({path});
            event->accept();
            return;
        }
    } else {
        const QStringList picked = prompter().open_file_names(
            this, QStringLiteral("选择图片"), QString(), IMAGE_FILTER);
        QStringList images;
        for (const QString& path : picked) {
            if (is_image_path(path))
                images.append(path);
        }
        if (!images.isEmpty()) {
            apply_paths(images);
            event->accept();
            return;
        }
    }
    // Reached when the dialog was cancelled or gave no image; the earlier selection is still in
    // place.
    QFrame::mousePressEvent(event);
}

// Qt sends the later leave and drop events only for a drag accepted here, so the hover look is set
// on that branch alone.
void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!selection_allowed()) {
        event->ignore();
        return;
    }
    if (!local_image_paths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        set_drag_hover(true);
        return;
    }
    event->ignore();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    set_drag_hover(false);
    QFrame::dragLeaveEvent(event);
}

void DropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the hover look must be cleared here, before the
    // early return.
    set_drag_hover(false);
    const QStringList paths = local_image_paths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    apply_paths(paths);
    event->acceptProposedAction();
}

// Works while the gate is closed, as it never asks it. The property is set directly rather than
// through set_drag_hover, so that one repolish at the end is enough.
void DropZone::reset()
{
    file_paths_.clear();
    setProperty("dragHover", false);
    primary_label_->setText(default_primary_);
    secondary_label_->setText(default_secondary_);
    secondary_label_->show();
    primary_label_->update();
    secondary_label_->update();
    repolish();
    update();
}

void DropZone::set_drag_hover(bool hover)
{
    setProperty("dragHover", hover);
    repolish();
}

// Qt does not re-evaluate style sheet rules when a dynamic property changes; removing and
// reapplying the style forces it.
void DropZone::repolish()
{
    style()->unpolish(this);
    style()->polish(this);
}

}  // namespace tessivo::gui
