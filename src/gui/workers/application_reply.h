#pragma once
// How the answer to a request for a service (manual review, judicial
// forensics) reads: accepted only with the number 200 as its code; otherwise
// the message to show the user.
#include <QString>

#include "utils/json_helpers.h"

namespace tessivo::gui {

// True when the reply's code is the number 200 (the text "200" is not).
bool application_accepted(const utils::Json& reply);

// The reply's message, else its msg (each only when set), as text; else
// "提交失败".
QString application_refusal_message(const utils::Json& reply);

}  // namespace tessivo::gui
