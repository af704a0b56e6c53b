/*
 * Stacks a single-file drop zone over a label and copies each path the user picks into the label
 * through files_dropped. The label is only a display; file_path() reads the zone. Calling
 * set_file_paths on the zone sends no signal and so leaves the label unchanged.
 */
#include "gui/widgets/extract_drop_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/widgets/drop_zone.h"

namespace tessivo::gui {

const QString ExtractDropSection::EMPTY_PATH_TEXT = QStringLiteral("未选择待检测图片");

ExtractDropSection::ExtractDropSection(QWidget* parent)
    : QWidget(parent),
      drop_zone(new DropZone(QStringLiteral("点击此处或将待检测图片拖拽至此"),
                             QStringLiteral("支持 PNG / JPG / WEBP 等常见格式"),
                             {.single_file = true, .hint_bottom_stretch = 5})),
      path_label(new QLabel(EMPTY_PATH_TEXT, this))
{
    setObjectName(QStringLiteral("extractDropSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The label shows a file name from outside: never interpret it as markup.
    path_label->setTextFormat(Qt::PlainText);
    path_label->setObjectName(QStringLiteral("extractPathLabel"));
    path_label->setWordWrap(true);
    path_label->setAlignment(Qt::AlignCenter);

    connect(drop_zone, &DropZone::files_dropped, this, &ExtractDropSection::on_file_selected);

    // The zone was created without a parent; this call makes the section its parent, which is how
    // the zone finds accepts_drop_selection().
    layout->addWidget(drop_zone);
    layout->addWidget(path_label);
}

std::optional<QString> ExtractDropSection::file_path() const
{
    return drop_zone->first_path();
}

void ExtractDropSection::reset()
{
    drop_zone->reset();
    // The zone's reset sends no signal, so the label is cleared separately.
    path_label->setText(EMPTY_PATH_TEXT);
}

void ExtractDropSection::on_file_selected(const QStringList& paths)
{
    DropZone::show_first_path(paths, path_label);
}

}  // namespace tessivo::gui
