#pragma once
// A check box that paints itself completely: a 16-pixel rounded box that
// turns blue with a white tick when checked, darkens under the mouse, greys
// out when disabled, with its text to the right. The whole widget, text
// included, is clickable. Indicator images from style sheets render
// unreliably on some platforms, hence the painting in code.
// The text stays on one line unless word wrap is turned on: a wrapping box
// takes the height its lines need at the width it is given, and its box
// stands beside the first line.
#include <QCheckBox>
#include <QColor>
#include <QSize>

class QPainter;

namespace tessivo::gui {

class StyledCheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int INDICATOR = 16;  // edge of the box
    static constexpr int GAP = 10;        // between the box and the text

    explicit StyledCheckBox(const QString& text = QString(), QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    void set_word_wrap(bool wrap);
    bool word_wrap() const { return word_wrap_; }

    // Top edge of the box in a widget of the given height: centred, rounded
    // toward negative infinity (a widget lower than the box cuts it at the top).
    static int indicator_top(int widget_height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static void draw_check(QPainter& painter, int y_offset, const QColor& color);
    // Height of the text laid out in the given width, wrapped when word wrap is on.
    int text_height(int text_width) const;
    int text_flags() const;

    bool word_wrap_ = false;
};

}  // namespace tessivo::gui
