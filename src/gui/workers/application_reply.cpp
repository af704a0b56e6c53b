/*
 * Judges a service's reply and words its refusal.
 */
#include "gui/workers/application_reply.h"

namespace tessivo::gui {

bool application_accepted(const utils::Json& reply)
{
    const utils::Json& code = utils::json_member(reply, "code");
    // The type test comes first, so only numbers are converted; 200 and 200.0 both pass.
    return code.is_number() && code.get<double>() == 200.0;
}

QString application_refusal_message(const utils::Json& reply)
{
    // Order matters: "message" wins over "msg".
    for (const char* key : {"message", "msg"}) {
        const utils::Json& value = utils::json_member(reply, key);
        if (utils::json_is_set(value))
            return utils::json_text_form(value);
    }
    return QStringLiteral("提交失败");
}

}  // namespace tessivo::gui
