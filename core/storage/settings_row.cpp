/*
 * Moves the settings record to and from its one database row. A save runs write_settings as a job
 * on the connection: it opens a transaction, settles which proxy password text to store, upserts
 * every column and commits. A load reads the row through settings_from_row and opens the proxy
 * password in the same job; when there is no row, it saves the defaults and returns them. The
 * proxy password is in its stored form inside the row and in settings_from_row's result, and in
 * plain form in the records that callers of load_settings and save_settings handle.
 */
#include "core/storage/settings_row.hpp"

#include "core/log/log.hpp"
#include "core/storage/database.hpp"
#include "core/storage/row_encoding.hpp"
#include "core/storage/stored_passwords.hpp"
#include "types/settings_json.hpp"

#include <utility>

namespace corvantile::storage {

namespace asio = boost::asio;
using types::Result;
using types::Settings;

namespace {

// The id is fixed at 1, so the first save inserts and later ones take the conflict branch. The 16
// placeholders are bound by position: a new column must be added to the column list, the
// placeholders, the update list and, at the same place in the order, to the arguments in
// write_settings.
auto const UpsertSettings = std::string{
    "INSERT INTO settings (id, default_download_path, max_concurrent_downloads, default_segments,\n"
    "    global_speed_limit, theme, dev_mode, minimize_to_tray, start_on_boot, browser_integration_port,\n"
    "    remember_last_path, max_retries, retry_delay_seconds, proxy_settings, language, font, temp_storage)\n"
    "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "    default_download_path = excluded.default_download_path,\n"
    "    max_concurrent_downloads = excluded.max_concurrent_downloads,\n"
    "    default_segments = excluded.default_segments,\n"
    "    global_speed_limit = excluded.global_speed_limit,\n"
    "    theme = excluded.theme,\n"
    "    dev_mode = excluded.dev_mode,\n"
    "    minimize_to_tray = excluded.minimize_to_tray,\n"
    "    start_on_boot = excluded.start_on_boot,\n"
    "    browser_integration_port = excluded.browser_integration_port,\n"
    "    remember_last_path = excluded.remember_last_path,\n"
    "    max_retries = excluded.max_retries,\n"
    "    retry_delay_seconds = excluded.retry_delay_seconds,\n"
    "    proxy_settings = excluded.proxy_settings,\n"
    "    language = excluded.language,\n"
    "    font = excluded.font,\n"
    "    temp_storage = excluded.temp_storage"};

// Column order does not matter to this query, as settings_from_row picks each value by name.
auto const SelectSettings = std::string{"SELECT * FROM settings WHERE id = 1"};
auto const SelectStoredProxy = std::string{"SELECT proxy_settings FROM settings WHERE id = 1"};

// The stored proxy password, when the row holds one.
Result<std::optional<std::string>> stored_proxy_password(Connection& connection)
{
    auto select = connection.prepare(SelectStoredProxy);
    if (!select) {
        return select.error();
    }
    // Stays empty when there is no row, the column holds no text, the JSON does not read or the
    // record has no password; only a database failure is reported as an error.
    auto password = std::optional<std::string>{};
    auto const read = select->for_each_row([&](Row const& row) {
        if (auto const text = row.optional_text("proxy_settings")) {
            if (auto proxy = types::proxy_settings_from_text(*text)) {
                password = std::move(proxy->password);
            }
        }
    });
    if (!read) {
        return read.error();
    }
    return password;
}

// The proxy record as it is stored: its password sealed, or the stored ciphertext kept when the save carries the
// empty stand-in of a password that cannot be opened.
Result<types::ProxySettings>
proxy_for_storage(Connection& connection, PasswordSealer const* sealer, types::ProxySettings proxy)
{
    if (!proxy.password) {
        return proxy;
    }
    if (sealer != nullptr && proxy.password->empty()) {
        auto stored = stored_proxy_password(connection);
        if (!stored) {
            return stored.error();
        }
        if (keeps_stored(sealer, *proxy.password, *stored)) {
            // Goes back exactly as it was read: it is already in stored form, and sealing it again
            // would wrap it twice.
            proxy.password = std::move(*stored);
            return proxy;
        }
    }
    // A password that fails to seal ends the save with an error before the row is touched, rather
    // than being written in another form.
    auto sealed = seal_for_storage(sealer, *proxy.password);
    if (!sealed) {
        return sealed.error();
    }
    proxy.password = std::move(*sealed);
    return proxy;
}

Result<void> write_settings(Connection& connection, PasswordSealer const* sealer, Settings const& settings)
{
    // The read of the stored password and the write form one step when the stored one must be kept.
    auto transaction = Transaction::begin(connection, "BEGIN IMMEDIATE");
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so no other connection can change the
    // stored password between the read and the upsert. The error returns below all leave before
    // commit().
    if (!transaction) {
        return transaction.error();
    }
    auto proxy = proxy_for_storage(connection, sealer, settings.proxy);
    if (!proxy) {
        return proxy.error();
    }
    // A part that cannot be turned into JSON is written as "{}" and does not stop the other fields
    // from being saved.
    auto proxy_json = types::proxy_settings_to_json(*proxy);
    auto temp_storage_json = types::temp_storage_to_json(settings.temp_storage);
    // The arguments follow the column order of UpsertSettings; two swapped ones of the same type
    // would compile and land in each other's columns.
    auto written = connection.execute(
        UpsertSettings, encode_path(settings.default_download_path),
        static_cast<std::int64_t>(settings.max_concurrent_downloads),
        static_cast<std::int64_t>(settings.default_segments), encode_u64(settings.global_speed_limit),
        std::string{types::enum_word(settings.theme)}, encode_bool(settings.dev_mode),
        encode_bool(settings.minimize_to_tray), encode_bool(settings.start_on_boot),
        static_cast<std::int64_t>(settings.browser_integration_port), encode_bool(settings.remember_last_path),
        static_cast<std::int64_t>(settings.max_retries), static_cast<std::int64_t>(settings.retry_delay_seconds),
        proxy_json ? *proxy_json : std::string{"{}"}, settings.language, settings.font,
        temp_storage_json ? *temp_storage_json : std::string{"{}"});
    if (!written) {
        return written.error();
    }
    return transaction->commit();
}

// The match is exact and case-sensitive: "dark" gives Dark, while "Dark" or an empty text gives
// System.
types::Theme theme_from_word(std::string_view word)
{
    if (word == "light") {
        return types::Theme::Light;
    }
    if (word == "dark") {
        return types::Theme::Dark;
    }
    return types::Theme::System;
}

// Opens the proxy password for readers; one that cannot be opened reads as empty and is logged.
void open_proxy_password(PasswordSealer const* sealer, Settings& settings)
{
    if (!settings.proxy.password) {
        return;
    }
    // open_stored reports failure through `unreadable`, not through an error, so a lost key costs
    // the proxy password but does not keep the other settings from loading.
    auto opened = open_stored(sealer, *settings.proxy.password);
    if (opened.unreadable) {
        CV_LOG_ERROR(PersistenceLogTarget,
                     "The stored proxy password of the settings row (id 1) cannot be opened; it reads as empty");
    }
    settings.proxy.password = std::move(opened.plain);
}

} // namespace

// Does no decryption: the proxy password leaves here as the row holds it, and load_settings passes
// the record to open_proxy_password afterwards.
Settings settings_from_row(Row const& row)
{
    auto settings = Settings{};
    settings.theme = theme_from_word(row.text("theme"));
    settings.default_download_path = std::filesystem::path{row.text("default_download_path")};
    settings.max_concurrent_downloads = decode_u32(row.integer("max_concurrent_downloads"));
    settings.default_segments = decode_u32(row.integer("default_segments"));
    settings.max_retries = decode_u32(row.integer("max_retries"));
    settings.retry_delay_seconds = decode_u32(row.integer("retry_delay_seconds"));
    settings.browser_integration_port = static_cast<std::uint16_t>(decode_u64(row.integer("browser_integration_port")));
    settings.dev_mode = row.integer("dev_mode") != 0;
    settings.minimize_to_tray = row.integer("minimize_to_tray") != 0;
    settings.start_on_boot = row.integer("start_on_boot") != 0;
    settings.remember_last_path = row.integer("remember_last_path") != 0;
    settings.global_speed_limit = decode_u64(row.optional_integer("global_speed_limit"));

    // The default goes in first and is replaced only by JSON that reads, so a damaged part cannot
    // fail the whole load. The temporary-storage part below follows the same pattern.
    settings.proxy = types::ProxySettings{};
    if (auto const text = row.optional_text("proxy_settings")) {
        if (auto proxy = types::proxy_settings_from_text(*text)) {
            settings.proxy = std::move(*proxy);
        }
    }
    settings.temp_storage = types::default_temp_storage();
    if (row.is_text("temp_storage")) {
        if (auto temp_storage = types::temp_storage_from_text(row.text("temp_storage"))) {
            settings.temp_storage = std::move(*temp_storage);
        }
    }
    // Only a value that is not text falls back; an empty text is kept as it is.
    settings.language = row.is_text("language") ? row.text("language") : std::string{"en"};
    settings.font = row.is_text("font") ? std::optional{row.text("font")} : std::nullopt;
    return settings;
}

// The parameters are taken by value so that they live in the coroutine frame: the job refers to
// `settings` while this coroutine is suspended, when a caller's temporary could already be gone.
asio::awaitable<Result<void>> save_settings(Persistence persistence, Settings settings)
{
    auto const* sealer = persistence.sealer();
    auto saved =
        co_await persistence.run([&](Connection& connection) { return write_settings(connection, sealer, settings); });
    if (saved) {
        CV_LOG_INFO(PersistenceLogTarget, "Settings saved to database: default_segments={}", settings.default_segments);
    }
    co_return saved;
}

asio::awaitable<Result<Settings>> load_settings(Persistence persistence)
{
    auto const* sealer = persistence.sealer();
    // Lives in the coroutine frame, is filled by the job and is read after the co_await; still
    // empty then means that the query worked but found no row.
    auto stored = std::optional<Settings>{};
    auto const read = co_await persistence.run([&](Connection& connection) -> Result<void> {
        auto select = connection.prepare(SelectSettings);
        if (!select) {
            return select.error();
        }
        auto selected = select->for_each_row([&](Row const& row) { stored = settings_from_row(row); });
        if (selected && stored) {
            open_proxy_password(sealer, *stored); // inside the job, never on a runtime worker
        }
        return selected;
    });
    // Must come before the test for a missing row: a failed read also leaves `stored` empty, and
    // going on would write the defaults over settings that may still be there.
    if (!read) {
        co_return read.error();
    }
    if (!stored) {
        auto defaults = types::default_settings();
        // Passes a copy, so `defaults` is still whole for the return below. The save is a job of
        // its own, started after the reading one has ended.
        if (auto saved = co_await save_settings(persistence, defaults); !saved) {
            co_return saved.error();
        }
        co_return defaults;
    }
    co_return std::move(*stored);
}

} // namespace corvantile::storage
