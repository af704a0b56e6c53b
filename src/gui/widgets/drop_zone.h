#pragma once
// The framed area on which the user picks images, by a click (file dialog)
// or by dragging image files onto it, in single-file or multi-file mode. It
// never opens the chosen files: a path is an image by its suffix alone.
//
// The zone asks its parent at each pick or drag whether a selection is
// allowed: a parent that implements DropSelectionGate decides, any other
// parent allows it.
#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;

namespace tessivo::gui {

// The named options of a DropZone; write them as designated initializers:
// DropZone(primary, {}, {.single_file = true, .parent = this}).
struct DropZoneOptions {
    bool single_file = false;
    // Factor of the stretch below the hint (default 4 single-file, else 3).
    std::optional<int> hint_bottom_stretch = std::nullopt;
    // Zone height (default 172 single-file, else 220 as a minimum only).
    std::optional<int> fixed_height = std::nullopt;
    QWidget* parent = nullptr;
};

class DropZone : public QFrame {
    Q_OBJECT
public:
    static const QString DEFAULT_PRIMARY;    // "点击此处或将图片拖拽至此"
    static const QString DEFAULT_SECONDARY;  // "支持 PNG / JPG / WEBP 等常见格式"

    explicit DropZone(const QString& primary = QString(), const QString& secondary = QString(),
                      const DropZoneOptions& options = {});

    // A copy of the current selection (empty at rest).
    QStringList file_paths() const { return file_paths_; }
    // The first path of the selection; no value at rest.
    std::optional<QString> first_path() const;
    bool single_file() const { return single_file_; }

    // Back to rest: empty selection, default hint lines, no hover look. No signal.
    void reset();
    // Shows paths as the selection, as picking them would (one path in
    // single-file mode; an empty list is reset()). The parent's gate is not
    // asked and no signal is sent: the program, not the user, chose them.
    void set_file_paths(const QStringList& paths);
    // The same as reset().
    void reset_hint() { reset(); }

    // True when the path's text, lower-cased, ends with an image suffix.
    static bool is_image_path(const QString& path);
    // Shows the first of the paths, with the system's separators, in the
    // label; an empty list changes nothing.
    static void show_first_path(const QStringList& paths, QLabel* label);

signals:
    // The accepted selection (never empty; one path in single-file mode).
    void files_dropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool selection_allowed() const;
    void apply_paths(QStringList paths);
    void show_selection(const QStringList& paths);
    void set_drag_hover(bool hover);
    void repolish();

    bool single_file_ = false;
    QString default_primary_;
    QString default_secondary_;
    QStringList file_paths_;
    QLabel* primary_label_ = nullptr;
    QLabel* secondary_label_ = nullptr;
};

}  // namespace tessivo::gui
