#pragma once
// What the signature hint dialog needs of the page it guides: the page
// itself, its signature check box and input, and its status line.
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace tessivo::gui {

class SignatureInputHost {
public:
    virtual ~SignatureInputHost() = default;
    // The page as a widget: the parent of the dialog.
    virtual QWidget* signature_host_widget() = 0;
    virtual QAbstractButton* signature_check() const = 0;
    virtual QLineEdit* signature_input() const = 0;
    virtual void set_status(const QString& text) = 0;
};

}  // namespace tessivo::gui
