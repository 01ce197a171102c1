/*
 * Converts the settings records to and from JSON by passing them to the shared json templates,
 * which find the keys through the field tables in settings_fields.hpp. That include has to stay,
 * since the templates are instantiated here.
 */
#include "types/settings_json.hpp"

#include "types/json/record_json.hpp"
#include "types/settings_fields.hpp"

namespace corvantile::types {

WriteResult<std::string> settings_to_json(Settings const& settings)
{
    return json::write_direct_text(settings);
}

WriteResult<std::string> proxy_settings_to_json(ProxySettings const& proxy)
{
    return json::write_direct_text(proxy);
}

WriteResult<std::string> temp_storage_to_json(TempStorageSettings const& temp_storage)
{
    return json::write_direct_text(temp_storage);
}

WriteResult<nlohmann::json> settings_to_value(Settings const& settings)
{
    // Only this form sorts the keys; settings_to_json keeps the declared order.
    return json::write_sorted_value(settings);
}

ReadResult<Settings> settings_from_value(nlohmann::json const& value)
{
    return json::read_from_value<Settings>(value);
}

ReadResult<ProxySettings> proxy_settings_from_text(std::string_view text)
{
    return json::read_from_text<ProxySettings>(text, json::TextRule::WholeText);
}

ReadResult<TempStorageSettings> temp_storage_from_text(std::string_view text)
{
    return json::read_from_text<TempStorageSettings>(text, json::TextRule::WholeText);
}

} // namespace corvantile::types
