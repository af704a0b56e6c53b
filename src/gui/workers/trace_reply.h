#pragma once
// How the tracing page, its workers and the start-up recovery read a reply
// of the tracing service.
#include <QString>
#include <initializer_list>
#include <optional>

#include "utils/json_helpers.h"

namespace tessivo::gui::trace_reply {

// The reply's code as a whole number: numbers cut toward zero, booleans 1
// or 0, text holding a whole decimal number; none for anything else.
std::optional<long long> code_of(const utils::Json& reply);
// The reply's data when it is an object, else an empty object.
utils::Json data_of(const utils::Json& reply);
// The text form of the first of the keys whose value is set, else fallback.
QString text_of_fields(const utils::Json& object, std::initializer_list<const char*> keys,
                       const QString& fallback = QString());
// The status of data as text, trimmed and lower-cased ("" when not set).
QString status_of(const utils::Json& data);

}  // namespace tessivo::gui::trace_reply
