#pragma once
// The read-only legal notice: a white paper on the technology and the legal
// effect of preserving electronic data on a blockchain, shown as rich text
// that wraps at the page's width and scrolls vertically.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tessivo::gui {

// The studio that operates the service, as the notice names it.
inline const QString STUDIO_NAME = QStringLiteral("杭州泰思沃数字科技工作室");

// The notice's rich text.
QString legal_compliance_html();

class LegalCompliancePage : public QWidget {
    Q_OBJECT

public:
    explicit LegalCompliancePage(QWidget* parent = nullptr);

    QTextBrowser* text_browser() const { return text_browser_; }

    // Scroll steps for a font's line spacing: the larger of 24 px and three
    // lines per step, six steps per page.
    static int single_step_for_line_spacing(int line_spacing);
    static int page_step_for_line_spacing(int line_spacing);

private:
    QTextBrowser* text_browser_ = nullptr;
};

}  // namespace tessivo::gui
