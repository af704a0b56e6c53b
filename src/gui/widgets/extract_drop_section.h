#pragma once
// The image picker of the extraction page: a single-file drop zone with a
// label below it that shows the full path of the chosen image. The chosen
// image lives in the drop zone only. While its owner's extraction runs the
// section is locked and its drop zone refuses new picks and drops.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "gui/widgets/drop_selection_gate.h"

class QLabel;

namespace tessivo::gui {

class DropZone;

class ExtractDropSection : public QWidget, public DropSelectionGate {
    Q_OBJECT
public:
    static const QString EMPTY_PATH_TEXT;  // "未选择待检测图片"

    explicit ExtractDropSection(QWidget* parent = nullptr);

    // The first path of the drop zone's selection, no value when it is empty.
    std::optional<QString> file_path() const;
    // Back to the empty state, without a signal.
    void reset();

    // While locked, picks and drops are refused (the choice stays as it is).
    void set_locked(bool locked) { locked_ = locked; }
    bool is_locked() const { return locked_; }
    bool accepts_drop_selection() const override { return !locked_; }

    DropZone* const drop_zone;
    QLabel* const path_label;

private slots:
    void on_file_selected(const QStringList& paths);

private:
    bool locked_ = false;
};

}  // namespace tessivo::gui
