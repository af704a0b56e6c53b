#pragma once
// The large centred label of the extraction page. Its success, uncertain,
// failure and cleared looks belong to the style sheet, which selects the label by its
// object name "resultLabel" and its dynamic property `status`.
#include <QLabel>
#include <QString>

namespace tessivo::gui {

class ResultLabel : public QLabel {
    Q_OBJECT
public:
    static const QString WAITING_TEXT;       // "等待提取数字签名..."
    static const QString EMPTY_RESULT_TEXT;  // "（未检测到有效暗号）"

    explicit ResultLabel(QWidget* parent = nullptr);

    // Shows the text as given (surrounding blanks included), or the
    // empty-result text when it holds only white space. The look stays.
    void set_result(const QString& text);
    // Shows the trimmed text (or the empty-result text) and switches the look
    // to "success" or "failure".
    void set_extract_result(const QString& text, bool matched);
    // Shows the trimmed text with the look "uncertain": a reading that may
    // be wrong.
    void set_uncertain_result(const QString& text);
    // Back to the waiting text with the neutral look (empty `status`).
    void clear_result();

private:
    void repolish();
};

}  // namespace tessivo::gui
