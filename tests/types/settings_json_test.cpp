/*
 * Pins down how the settings and their nested proxy and temporary storage records are written to
 * JSON and read back. The writers can fail, so their results are checked before use or
 * dereferenced where success is expected. Reader tests start from an object with just the eleven
 * required keys and change it through required_with, so each one shows the effect of its own
 * change. The nested records also have text readers of their own, which refuse input that a prior
 * parse would have tidied up.
 */
#include "types/settings_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using nlohmann::json;
using types::Settings;
using types::Theme;

// Also used as a part of the expected settings text, so a change to the proxy defaults shows up in
// both tests. The mode is an empty string here, not null.
auto constexpr DefaultProxyText =
    R"({"mode":"","http_proxy":null,"https_proxy":null,"no_proxy":null,"username":null,"password":null})";
auto constexpr DefaultTempStorageText = R"({"mode":"auto","custom_path":null})";

Settings defaults()
{
    return types::default_settings(std::filesystem::path{"/home/user/Downloads"});
}

TEST(SettingsJson, DefaultSettingsDirectForm)
{
    // Members come in the record's own order. The default path is a subfolder of the given
    // downloads folder, not that folder itself.
    auto const text = types::settings_to_json(defaults());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::string{R"({"default_download_path":"/home/user/Downloads/Corvantile Downloader",)"
                                 R"("max_concurrent_downloads":4,"default_segments":4,"global_speed_limit":null,)"
                                 R"("theme":"system","dev_mode":false,"minimize_to_tray":true,"start_on_boot":false,)"
                                 R"("browser_integration_port":7899,"remember_last_path":true,"max_retries":5,)"
                                 R"("retry_delay_seconds":30,"proxy":)"} +
                         DefaultProxyText + R"(,"temp_storage":)" + DefaultTempStorageText +
                         R"(,"language":"","font":null})");
}

TEST(SettingsJson, DefaultSettingsValueFormSortsKeysAtEveryLevel)
{
    // Both nested objects are sorted too: http_proxy leads the proxy and custom_path comes before
    // mode.
    auto const value = types::settings_to_value(defaults());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(
        value->dump(),
        R"({"browser_integration_port":7899,"default_download_path":"/home/user/Downloads/Corvantile Downloader",)"
        R"("default_segments":4,"dev_mode":false,"font":null,"global_speed_limit":null,"language":"",)"
        R"("max_concurrent_downloads":4,"max_retries":5,"minimize_to_tray":true,"proxy":{"http_proxy":null,)"
        R"("https_proxy":null,"mode":"","no_proxy":null,"password":null,"username":null},)"
        R"("remember_last_path":true,"retry_delay_seconds":30,"start_on_boot":false,)"
        R"("temp_storage":{"custom_path":null,"mode":"auto"},"theme":"system"})");
}

TEST(SettingsJson, NestedDefaultTextsHaveTheirExactLengths)
{
    auto const proxy = types::proxy_settings_to_json(types::ProxySettings{});
    auto const temp_storage = types::temp_storage_to_json(types::default_temp_storage());
    EXPECT_EQ(*proxy, DefaultProxyText);
    // The mode part with its brace takes 10 bytes, the five null members 18, 19, 16, 16 and 16,
    // and the closing brace 1, which makes 96.
    EXPECT_EQ(proxy->size(), 96U);
    EXPECT_EQ(*temp_storage, DefaultTempStorageText);
    EXPECT_EQ(temp_storage->size(), 34U);
}

TEST(SettingsJson, WithoutADownloadsFolderTheDefaultPathIsTheCurrentFolder)
{
    // With no folder to build on, the path is the bare "." and gets no subfolder.
    EXPECT_EQ(types::default_settings(std::nullopt).default_download_path, std::filesystem::path{"."});
}

TEST(SettingsJson, CustomPathThatIsNotUtf8CannotBeWritten)
{
    auto settings = defaults();
    // The bytes C0 AF are never valid in UTF-8, so this path has no JSON string form.
    settings.temp_storage.custom_path = std::filesystem::path{"/scratch/\xC0\xAF"};
    EXPECT_EQ(types::temp_storage_to_json(settings.temp_storage).error().message,
              "path contains invalid UTF-8 characters");
    // A failure in the nested record fails the whole settings, with the same message, in both the
    // text and the value form.
    EXPECT_EQ(types::settings_to_json(settings).error().message, "path contains invalid UTF-8 characters");
    EXPECT_FALSE(types::settings_to_value(settings).has_value());
}

// The smallest object the settings reader accepts. The segments and the theme differ from the
// defaults (8 instead of 4, dark instead of system), so a test can tell that they were really
// read.
json eleven_required()
{
    return json{{"default_download_path", "D:\\Downloads"},
                {"max_concurrent_downloads", 4},
                {"default_segments", 8},
                {"theme", "dark"},
                {"dev_mode", false},
                {"minimize_to_tray", true},
                {"start_on_boot", false},
                {"browser_integration_port", 7899},
                {"remember_last_path", true},
                {"max_retries", 5},
                {"retry_delay_seconds", 30}};
}

json required_with(json const& changes)
{
    auto value = eleven_required();
    // Members marked Absent are erased and the others replaced or added; null is stored like any
    // other value.
    for (auto const& [key, change] : changes.items()) {
        if (change.is_discarded()) {
            value.erase(key);
        } else {
            value[key] = change;
        }
    }
    return value;
}

json const Absent = json(json::value_t::discarded);

TEST(SettingsJson, OnlyTheElevenRequiredKeysGiveTheDefaultsOfTheOthers)
{
    // Five members are left out: the speed limit, proxy, temporary storage, language and font.
    // Each falls back to its default instead of causing an error.
    auto const read = types::settings_from_value(eleven_required());
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->default_download_path, std::filesystem::path{"D:\\Downloads"});
    EXPECT_EQ(read->default_segments, 8U);
    EXPECT_EQ(read->theme, Theme::Dark);
    EXPECT_FALSE(read->global_speed_limit.has_value());
    EXPECT_EQ(read->proxy, types::ProxySettings{});
    EXPECT_EQ(read->proxy.mode, "");
    EXPECT_EQ(read->temp_storage, types::default_temp_storage());
    EXPECT_EQ(read->language, "");
    EXPECT_FALSE(read->font.has_value());
}

TEST(SettingsJson, AnEmptyProxyObjectMeansSystemWhileAMissingOneIsEmpty)
{
    // There are two levels of defaults. A missing proxy gives the default record, whose mode is
    // empty, while a proxy object without a mode gets "system" for that one member.
    auto const empty_object = types::settings_from_value(required_with({{"proxy", json::object()}}));
    ASSERT_TRUE(empty_object.has_value());
    EXPECT_EQ(empty_object->proxy.mode, "system");

    // For temporary storage both levels agree: the mode is "auto" whether the record or only its
    // mode is missing.
    auto const custom_only =
        types::settings_from_value(required_with({{"temp_storage", {{"custom_path", "/scratch"}}}}));
    ASSERT_TRUE(custom_only.has_value());
    EXPECT_EQ(custom_only->temp_storage.mode, "auto");
    EXPECT_EQ(custom_only->temp_storage.custom_path, std::filesystem::path{"/scratch"});
}

TEST(SettingsJson, ReaderIgnoresUnknownKeysAndTakesNullForFontAndSpeedLimit)
{
    auto const read = types::settings_from_value(required_with(
        {{"font", nullptr}, {"global_speed_limit", nullptr}, {"accent", "teal"}, {"sidebar", {{"width", 240}}}}));
    ASSERT_TRUE(read.has_value());
    // Equality with the minimal object shows that the nulls and the unknown keys, even one holding
    // an object, left no trace.
    EXPECT_EQ(*read, *types::settings_from_value(eleven_required()));

    // Takes the port and the speed limit to the top of their ranges, 2^16 - 1 and 2^64 - 1.
    auto const full = types::settings_from_value(required_with({{"global_speed_limit", 18446744073709551615ULL},
                                                                {"font", "inter"},
                                                                {"language", "ar"},
                                                                {"browser_integration_port", 65535}}));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->global_speed_limit, 18446744073709551615ULL);
    EXPECT_EQ(full->browser_integration_port, 65535);
}

struct RejectCase
{
    json changes;
    char const* message;
};

TEST(SettingsJson, ReaderRefusesLooseTypesAndNamesTheFirstMissingKey)
{
    // A member that may be missing may still refuse null: language, proxy and temp_storage do,
    // whereas font and the speed limit accept it. 65536 is one past the largest u16. With two
    // required keys missing, only the first is reported.
    auto const cases = std::vector<RejectCase>{
        {{{"language", nullptr}}, "invalid type: null, expected a string"},
        {{{"default_download_path", nullptr}}, "invalid type: null, expected path string"},
        {{{"browser_integration_port", 65536}}, "invalid value: integer `65536`, expected u16"},
        {{{"max_retries", -1}}, "invalid value: integer `-1`, expected u32"},
        {{{"default_segments", 4.0}}, "invalid type: floating point `4.0`, expected u32"},
        {{{"dev_mode", 1}}, "invalid type: integer `1`, expected a boolean"},
        {{{"theme", "Dark"}}, "unknown variant `Dark`, expected one of `light`, `dark`, `system`"},
        {{{"theme", nullptr}}, "invalid type: null, expected string or map"},
        {{{"proxy", nullptr}}, "invalid type: null, expected struct ProxySettings"},
        {{{"temp_storage", "auto"}}, R"(invalid type: string "auto", expected struct TempStorageSettings)"},
        {{{"proxy", {{"mode", nullptr}}}}, "invalid type: null, expected a string"},
        {{{"max_concurrent_downloads", Absent}, {"retry_delay_seconds", Absent}},
         "missing field `max_concurrent_downloads`"},
        {{{"retry_delay_seconds", Absent}}, "missing field `retry_delay_seconds`"},
    };
    for (auto const& [changes, message] : cases) {
        auto const read = types::settings_from_value(required_with(changes));
        ASSERT_FALSE(read.has_value()) << changes.dump();
        EXPECT_EQ(read.error().message, message) << changes.dump();
    }
    // An array is taken as the positional form, which needs all 16 members, the five optional ones
    // included.
    EXPECT_EQ(types::settings_from_value(json::array()).error().message,
              "invalid length 0, expected struct Settings with 16 elements");
}

TEST(SettingsJson, BadValuesAreReportedBeforeMissingKeys)
{
    // Members are examined first (in key order), missing keys only when every present value was good.
    auto const read = types::settings_from_value(required_with({{"theme", Absent}, {"dev_mode", "yes"}}));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, R"(invalid type: string "yes", expected a boolean)");
}

TEST(SettingsJson, SettingsReadBackFromTheirOwnForms)
{
    auto settings = defaults();
    settings.theme = Theme::Light;
    // This is 2^63, one more than a signed 64-bit number can hold, so a detour through a signed
    // type would show up here.
    settings.global_speed_limit = 9'223'372'036'854'775'808ULL;
    settings.proxy = types::ProxySettings{"manual", "http://p:8080", std::nullopt, "localhost", "me", "secret"};
    settings.temp_storage = types::TempStorageSettings{"custom", std::filesystem::path{"/scratch"}};
    settings.font = "inter";
    // The two forms differ in key order, yet both must read back to equal settings.
    for (auto const& text : {*types::settings_to_json(settings), types::settings_to_value(settings)->dump()}) {
        auto const read = types::settings_from_value(json::parse(text));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(*read, settings);
    }
}

TEST(SettingsJson, ColumnTextReaders)
{
    // An empty object gets "system", but the next text states an empty mode, and a stated value is
    // kept as it is.
    EXPECT_EQ(types::proxy_settings_from_text("{}")->mode, "system");
    EXPECT_EQ(*types::proxy_settings_from_text(DefaultProxyText), types::ProxySettings{});
    EXPECT_EQ(*types::temp_storage_from_text(" {\"mode\":\"destination\"}\n"),
              (types::TempStorageSettings{"destination", std::nullopt}));

    // In turn: empty text, no JSON, text after the object, a byte order mark and a repeated key.
    // White space around the object, as in the case above, is fine.
    for (auto const* text : {"", "not json", "{} x", "\xEF\xBB\xBF{}", "{\"mode\":\"auto\",\"mode\":\"custom\"}"}) {
        EXPECT_FALSE(types::temp_storage_from_text(text).has_value()) << text;
    }
    // The repetition is refused although the second value is null; it does not clear the first
    // one.
    EXPECT_EQ(types::proxy_settings_from_text(R"({"username":"a","username":null})").error().message,
              "duplicate field `username`");
}

} // namespace
} // namespace corvantile::test
