#pragma once
// The square image picker of the tracing page: a click asks the page to
// open a file dialog (clicked), a drop offers the page its first local file
// with an image suffix, else its first local file (file_selected; the page
// judges the content), and set_image_path shows the page's chosen image
// scaled into the panel. While a trace runs the page switches interaction
// off; the preview then stays as it is, not greyed out.
#include <QFrame>
#include <QString>

class QLabel;

namespace tessivo::gui {

// Sets Qt's image allocation limit, process-wide and once, to what a full
// decode of an image within the engine's pixel limit can need: previews of
// formats that cannot decode at a smaller size (PNG) decode whole, and Qt's
// default of 128 MB would refuse a 16-bit photograph the engine takes. Every
// decode of an image from outside checks the pixel limit first. Call it at
// start-up, before any thread reads an image.
void allow_image_decodes_within_pixel_limit();

class QuarvoThumbPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int PANEL_SIZE = 280;
    static constexpr int PREVIEW_SIZE = 260;

    explicit QuarvoThumbPanel(QWidget* parent = nullptr);

    void set_interaction_enabled(bool enabled);
    bool interaction_enabled() const { return interaction_enabled_; }
    // The image scaled to fit 260 x 260, the placeholder for no usable file,
    // or a notice when the file cannot be shown.
    void set_image_path(const QString& path);
    // Whether the path's last component has an image suffix (case ignored).
    static bool is_image_path(const QString& path);

    QLabel* preview() const { return preview_; }

signals:
    void clicked();
    void file_selected(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool interaction_enabled_ = true;
    QLabel* preview_ = nullptr;
};

}  // namespace tessivo::gui
