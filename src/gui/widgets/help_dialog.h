#pragma once
// A modal dialog with a short rich-text explanation under a header of a sign
// and a title, and one acknowledgement button. The factories build it for the
// application's three help topics (the caller owns the returned dialog and
// runs it modally, ignoring the result).
#include <QDialog>
#include <QString>

#include <memory>
#include <utility>

namespace tessivo::gui {

// A text that a caller must give: it has no default, so leaving the member
// out of a designated initializer does not compile.
struct RequiredText {
    RequiredText(QString text) : value(std::move(text)) {}  // implicit on purpose
    QString value;
};

// The constructor's texts, all four given by name:
// {.window_title = ..., .header_title = ..., .header_icon = ..., .html = ...}
struct HelpDialogContent {
    RequiredText window_title;
    RequiredText header_title;
    RequiredText header_icon;  // a short sign shown as label text, e.g. one emoji
    RequiredText html;         // a rich-text fragment
};

class CopyrightSignatureHelpDialog : public QDialog {
    Q_OBJECT
public:
    // Text width at which the body is laid out to measure its height.
    static constexpr int BODY_WIDTH = 440;
    static constexpr int BODY_MIN_HEIGHT = 200;
    static constexpr int BODY_MAX_HEIGHT = 320;

    explicit CopyrightSignatureHelpDialog(const HelpDialogContent& content,
                                          QWidget* parent = nullptr);

    using Ptr = std::unique_ptr<CopyrightSignatureHelpDialog>;
    static Ptr for_watermark_signature(QWidget* parent = nullptr);  // "版权签名说明"
    static Ptr for_blockchain_evidence(QWidget* parent = nullptr);  // "至信链存证说明"
    static Ptr for_extract_evidence(QWidget* parent = nullptr);     // "最佳举证姿势说明"

    // The body's fixed height for a document laid out `document_height` high:
    // the height truncated, plus 12, kept within 200 to 320.
    static int body_height_for(double document_height);
};

}  // namespace tessivo::gui
