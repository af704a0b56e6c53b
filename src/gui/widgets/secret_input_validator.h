#pragma once
// Restricts a signature input to the signature alphabet: 1 to 10 ASCII
// letters or digits, nothing else can be typed or pasted.
class QLineEdit;

namespace tessivo::gui {

// Longest signature a signature input takes.
inline constexpr int SECRET_INPUT_MAX_LENGTH = 10;

// Gives the line edit a validator built on SECRET_INPUT_VALIDATOR_RE (owned
// by the line edit) and a maximum length of SECRET_INPUT_MAX_LENGTH.
void apply_secret_watermark_input_validator(QLineEdit* line_edit);

}  // namespace tessivo::gui
