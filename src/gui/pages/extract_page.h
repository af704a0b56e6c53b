#pragma once
// The extraction page: one suspect image in the extraction drop section, a
// guide to taking a good copy, the start button and the large result label.
// ExtractWorkflow runs the extraction and drives the page.
#include <QWidget>

class QPushButton;

namespace tessivo::gui {

class ExtractDropSection;
class ResultLabel;

class ExtractPage : public QWidget {
    Q_OBJECT

public:
    // The guide's text, the page's one piece of inline rich text.
    static const QString GUIDE_HTML;
    // The least height the drop zone gives way to before the page scrolls.
    static constexpr int DROP_MIN_HEIGHT = 76;

    explicit ExtractPage(QWidget* parent = nullptr);

    ExtractDropSection* extract_section() const { return extract_section_; }
    QPushButton* extract_button() const { return extract_btn_; }
    ResultLabel* result_label() const { return result_label_; }
    QPushButton* help_button() const { return help_btn_; }
    // Scrolls the result label into sight when the page sits in a scroll
    // area that is too short for it.
    void reveal_result();

signals:
    void extract_clicked();
    void extract_evidence_help_clicked();

private:
    ExtractDropSection* extract_section_ = nullptr;
    QPushButton* extract_btn_ = nullptr;
    ResultLabel* result_label_ = nullptr;
    QPushButton* help_btn_ = nullptr;
};

}  // namespace tessivo::gui
