/*
 * Builds one JSON object from the stored downloads, queues and settings and returns it as indented
 * text. Downloads and settings arrive by value, so the secrets are blanked in these copies, before
 * the type writers see them, and the stored records stay as they are. The first download or
 * settings value that a writer refuses ends the work with that writer's error, so a partial
 * document is never returned.
 */
#include "core/export_document.hpp"

#include "types/download_json.hpp"
#include "types/queue_json.hpp"
#include "types/settings_json.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::core {

types::WriteResult<std::string> export_document(std::vector<types::Download> downloads,
                                                std::vector<types::Queue> const& queues,
                                                types::Settings settings)
{
    auto document = nlohmann::json::object();
    // This reference is used only until the loop ends, before further keys go into `document`.
    auto& download_values = document["downloads"] = nlohmann::json::array();
    for (auto& download : downloads) {
        download.cookies.reset();
        auto value = types::download_to_value(download);
        if (!value) {
            return value.error();
        }
        download_values.push_back(std::move(*value));
    }
    auto& queue_values = document["queues"] = nlohmann::json::array();
    for (auto const& queue : queues) {
        queue_values.push_back(types::queue_to_value(queue));
    }
    settings.proxy.password.reset();
    auto settings_value = types::settings_to_value(settings);
    if (!settings_value) {
        return settings_value.error();
    }
    document["settings"] = std::move(*settings_value);
    document["version"] = ExportVersion;
    // The writers above have checked every text for valid UTF-8, so the strict dump cannot throw.
    return types::WriteResult<std::string>{boost::system::in_place_value,
                                           document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict)};
}

} // namespace corvantile::core
