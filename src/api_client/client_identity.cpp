/*
 * Finds or creates one random identifier per installation. A usable stored value is returned
 * straight away; otherwise a new one is made and stored inside the configuration update, and any
 * standard exception on the way leads to an identifier held in memory.
 */
#include "api_client/client_identity.h"

#include "utils/app_config.h"

#include <QUuid>

#include <algorithm>

namespace tessivo::api_client {
namespace {

bool usable_identity(const nlohmann::ordered_json& value)
{
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() >= 16 && text.size() <= 128 &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                      (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
           });
}

std::string new_identity()
{
    // Id128 yields 32 hex digits without dashes or braces, which usable_identity() accepts on the
    // next read.
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

std::string process_identity()
{
    // Made on first use and then fixed, so repeated failures still give one identifier per
    // process.
    static const std::string id = new_identity();
    return id;
}

}  // namespace

std::string client_identity()
{
    try {
        const utils::JsonObject config = utils::load_app_config();
        if (config.is_object() && config.contains(CLIENT_ID_CONFIG_KEY) &&
            usable_identity(config[CLIENT_ID_CONFIG_KEY]))
            return config[CLIENT_ID_CONFIG_KEY].get<std::string>();

        std::string id;
        utils::update_app_config([&id](utils::JsonObject& data) {
            // Another thread may have stored one since the read above.
            if (data.is_object() && data.contains(CLIENT_ID_CONFIG_KEY) &&
                usable_identity(data[CLIENT_ID_CONFIG_KEY])) {
                id = data[CLIENT_ID_CONFIG_KEY].get<std::string>();
                return;
            }
            id = new_identity();
            data[CLIENT_ID_CONFIG_KEY] = id;
        });
        return id;
    } catch (const std::exception&) {
        return process_identity();
    }
}

}  // namespace tessivo::api_client
