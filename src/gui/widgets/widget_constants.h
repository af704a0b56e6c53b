#pragma once
// Constants that several widgets and pages share: the image suffixes and the
// image file filter, the signature input's hint, placeholder and pattern, and
// the three help texts.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tessivo::gui {

// A path names an image when its text, lower-cased, ends with one of these.
extern const QStringList IMAGE_SUFFIXES;
// The name filter of every image file dialog.
extern const QString IMAGE_FILTER;

// Shown above a signature input, and inside it while it is empty.
extern const QString SECRET_INPUT_HINT;
extern const QString SECRET_INPUT_PLACEHOLDER;
// 1 to 10 ASCII letters or digits; the one pattern every signature input's
// validator is built on.
extern const QRegularExpression SECRET_INPUT_VALIDATOR_RE;

// Rich-text bodies of the help dialog's three topics.
extern const QString COPYRIGHT_SIGNATURE_HELP_HTML;
extern const QString EXTRACT_EVIDENCE_HELP_HTML;
extern const QString BLOCKCHAIN_EVIDENCE_HELP_HTML;

}  // namespace tessivo::gui
