/*
 * Reads single fields out of service replies and gives a fallback where a field is unset or of the
 * wrong type.
 */
#include "gui/workers/trace_reply.h"

#include "utils/text_helpers.h"

namespace tessivo::gui::trace_reply {

std::optional<long long> code_of(const utils::Json& reply)
{
    return utils::json_to_int(utils::json_member(reply, "code"));
}

utils::Json data_of(const utils::Json& reply)
{
    const utils::Json& data = utils::json_member(reply, "data");
    return data.is_object() ? data : utils::Json::object();
}

QString text_of_fields(const utils::Json& object, std::initializer_list<const char*> keys,
                       const QString& fallback)
{
    for (const char* key : keys) {
        const utils::Json& value = utils::json_member(object, key);
        // The order of the keys decides: with msg unset and message "busy", the keys msg, message
        // give "busy".
        if (utils::json_is_set(value))
            return utils::json_text_form(value);
    }
    return fallback;
}

QString status_of(const utils::Json& data)
{
    // " Success " becomes "success", so callers compare with lower-case words.
    return utils::strip_text(text_of_fields(data, {"status"})).toLower();
}

}  // namespace tessivo::gui::trace_reply
