#pragma once
// The hint shown when the signature box of the evidence page is ticked but
// the signature is blank. The user either unticks the box from here or goes
// back to the input, which is then focused and marked invalid for a moment.
#include <QDialog>

class QLineEdit;

namespace tessivo::gui {

class SignatureInputHost;

// How long the signature input keeps its invalid mark after the hint closes.
inline constexpr int SIGNATURE_INVALID_MARK_MS = 2400;

// Drops the invalid mark of a signature input: the dynamic property
// "invalid" becomes false and the style is polished again.
void clear_signature_input_invalid(QLineEdit* line_edit);

class CopyrightSignatureRequiredDialog : public QDialog {
    Q_OBJECT

public:
    explicit CopyrightSignatureRequiredDialog(QWidget* parent = nullptr);

    // True once the user chose "取消勾选"; however else the dialog closes, false.
    bool uncheck_signature() const { return uncheck_signature_; }

    // Shows the hint over the page and applies the answer to it: after
    // "取消勾选" the page's signature box is unticked and its status line says
    // the default payload will be used; otherwise the signature input gets
    // the focus and the invalid mark for SIGNATURE_INVALID_MARK_MS.
    static void prompt(SignatureInputHost& page);

private slots:
    void on_uncheck();

private:
    bool uncheck_signature_ = false;
};

}  // namespace tessivo::gui
