#pragma once

#include "types/json/json_error.hpp"
#include "types/settings.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace corvantile::types {

// The JSON forms of Settings, ProxySettings, TempStorageSettings and Theme.
//
// Writing: compact, every field in declared order, absent optionals as null; fails only for a path that is
// not valid UTF-8 ("path contains invalid UTF-8 characters"). The default TempStorageSettings is
// {"mode":"auto","custom_path":null}; the default ProxySettings has an empty mode and five nulls.
//
// Reading: eleven keys of Settings are required ("missing field `{}`"); an absent `proxy` is the default
// record (mode empty) while a `proxy` object without `mode` has mode "system"; an absent `temp_storage` or
// a `temp_storage` without `mode` has mode "auto"; an absent `language` is empty. Numbers, flags and texts
// are strict (no 4.0, no 1 for true, null only for `global_speed_limit`, `font` and the nested optionals).
// A theme other than "light", "dark" or "system" fails with
// "unknown variant `{}`, expected one of `light`, `dark`, `system`".

[[nodiscard]] WriteResult<std::string> settings_to_json(Settings const& settings);
[[nodiscard]] WriteResult<std::string> proxy_settings_to_json(ProxySettings const& proxy);
[[nodiscard]] WriteResult<std::string> temp_storage_to_json(TempStorageSettings const& temp_storage);

// The value form with keys in ascending byte order (the export document).
[[nodiscard]] WriteResult<nlohmann::json> settings_to_value(Settings const& settings);

// The `settings` of update_settings and of an import document (the last of repeated keys counts).
[[nodiscard]] ReadResult<Settings> settings_from_value(nlohmann::json const& value);

// The settings row's JSON columns: a repeated key fails ("duplicate field `{}`"); only JSON white space may
// stand around the object.
[[nodiscard]] ReadResult<ProxySettings> proxy_settings_from_text(std::string_view text);
[[nodiscard]] ReadResult<TempStorageSettings> temp_storage_from_text(std::string_view text);

} // namespace corvantile::types
