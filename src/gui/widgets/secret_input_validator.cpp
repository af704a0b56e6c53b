/*
 * Gives a line edit its signature validator and length cap; a null pointer is ignored, so callers
 * need not check for one.
 */
#include "gui/widgets/secret_input_validator.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "gui/widgets/widget_constants.h"

namespace tessivo::gui {

void apply_secret_watermark_input_validator(QLineEdit* line_edit)
{
    if (!line_edit)
        return;
    line_edit->setValidator(new QRegularExpressionValidator(SECRET_INPUT_VALIDATOR_RE, line_edit));
    line_edit->setMaxLength(SECRET_INPUT_MAX_LENGTH);
}

}  // namespace tessivo::gui
