/*
 * Finds or makes the one key that seals saved passwords and wraps it in a sealer. The location
 * file decides the path: if it can be read, the key is loaded from the place it names; if it does
 * not exist, a key is generated, stored and its place recorded; another read error gives no key.
 * The helpers return either a key or a reason as text, and the reason travels up to
 * make_password_sealer, which logs it and builds a sealer without a key instead.
 */
#include "core/storage/key_store.hpp"

#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/atomic_file.hpp"
#include "core/storage/secretbox_sealer.hpp"

#include <boost/system/result.hpp>
#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <string>

namespace corvantile::storage {
namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::storage"};
// Handed to the secret store together with a new key; lookups pass PasswordKeyPurpose and not this
// label.
auto constexpr KeyLabel = std::string_view{"Corvantile Downloader password key"};

// A key, or why there is none (for the log).
using KeyResult = boost::system::result<SecretKey, std::string>;

// Holds key text and wipes it when done.
class KeyText
{
public:
    explicit KeyText(std::string text) noexcept
        : text_{std::move(text)}
    {}
    // Neither copied nor moved, so the text has one owner and the views from trimmed() hold as
    // long as the object lives.
    KeyText(KeyText const&) = delete;
    KeyText& operator=(KeyText const&) = delete;
    KeyText(KeyText&&) = delete;
    KeyText& operator=(KeyText&&) = delete;
    // sodium_memzero is used because the compiler may drop a plain memset on an object about to
    // die.
    ~KeyText() { sodium_memzero(text_.data(), text_.size()); }

    // Without trailing white space, which a hand-edited file may have gained.
    [[nodiscard]] std::string_view trimmed() const noexcept
    {
        // For "abc \n" the last kept character is at index 2, so three remain; text of white space
        // alone gives npos and an empty view.
        auto const end = text_.find_last_not_of(" \t\r\n");
        return std::string_view{text_}.substr(0, end == std::string::npos ? 0 : end + 1);
    }

private:
    std::string text_;
};

KeyResult key_from_secret_store(SecretStore& store)
{
    auto lookup = store.lookup(PasswordKeyPurpose);
    // Wrapped before the status is looked at, so the text is wiped on each return below.
    auto const text = KeyText{std::move(lookup.secret)};
    switch (lookup.status) {
    case SecretLookupStatus::Unavailable:
        return std::string{"the secret store does not answer"};
    case SecretLookupStatus::Missing:
        return std::string{"the secret store no longer holds the password key"};
    case SecretLookupStatus::Found:
        break;
    }
    if (auto key = SecretKey::from_text(text.trimmed())) {
        return std::move(*key);
    }
    return std::string{"the password key in the secret store is damaged"};
}

KeyResult key_from_file(std::filesystem::path const& path)
{
    auto content = read_whole_file(path);
    if (!content) {
        return fmt::format("cannot read the key file {}: {}", path.string(), types::to_string(content.error()));
    }
    auto const text = KeyText{std::move(*content)};
    if (auto key = SecretKey::from_text(text.trimmed())) {
        return std::move(*key);
    }
    return fmt::format("the key file {} is damaged", path.string());
}

KeyResult load_recorded_key(std::filesystem::path const& data_dir, std::string_view location, SecretStore& store)
{
    if (location == SecretServiceLocation) {
        return key_from_secret_store(store);
    }
    if (location == KeyFileLocation) {
        return key_from_file(data_dir / KeyFileName);
    }
    // An empty or blank location file ends here too: it exists, so it does not count as a first
    // start.
    return fmt::format("{} names an unknown key location \"{}\"", KeyLocationFileName, location);
}

// Tries the secret store first and writes the key file only when the store does not confirm. A
// failure to write the file or to record the location returns a reason and drops the key, so
// nothing is sealed with a key the next start could not find.
KeyResult create_key(std::filesystem::path const& data_dir, SecretStore& store)
{
    auto key = SecretKey::generate();
    auto const text = KeyText{key.to_text()};
    auto location = SecretServiceLocation;
    if (!store.store(PasswordKeyPurpose, KeyLabel, text.trimmed())) {
        auto const key_file = data_dir / KeyFileName;
        if (auto written = replace_file_atomically(key_file, text.trimmed(), platform::FileAccess::OwnerOnly);
            !written) {
            return fmt::format("cannot write the key file {}: {}", key_file.string(),
                               types::to_string(written.error()));
        }
        location = KeyFileLocation;
    }
    // Recorded last: until this succeeds a later start makes a new key, which is harmless while nothing has been
    // sealed with this one.
    if (auto recorded = replace_file_atomically(data_dir / KeyLocationFileName, location); !recorded) {
        return fmt::format("cannot record where the password key is: {}", types::to_string(recorded.error()));
    }
    if (location == SecretServiceLocation) {
        CV_LOG_INFO(LogTarget, "Created the password key in the secret store");
    } else {
        CV_LOG_INFO(LogTarget, "No secret store answered; created the password key in {}",
                    (data_dir / KeyFileName).string());
    }
    return key;
}

KeyResult load_or_create_key(std::filesystem::path const& data_dir, SecretStore& store)
{
    // Comes before any key work, because libsodium must be initialised before its other functions
    // are used; failing here leaves the data folder untouched.
    if (!sodium_ready()) {
        return std::string{"libsodium could not start"};
    }
    auto const location_file = data_dir / KeyLocationFileName;
    auto location = read_whole_file(location_file);
    if (location) {
        // KeyText serves for its trimming here, as the location is no secret: "key-file\n" still
        // matches "key-file".
        auto const text = KeyText{std::move(*location)};
        return load_recorded_key(data_dir, text.trimmed(), store);
    }
    auto const error = location.error(); // a copy: result::error() returns by value
    auto const* const io = error.get_if<types::CoreError::Io>();
    // Only a missing file means a first start. After another error, such as EACCES, a key may
    // already be recorded, and making a new one would leave what it sealed unreadable. The
    // comparison covers value and category, so it relies on the read error carrying errno in the
    // system category.
    if (io != nullptr && io->code == std::error_code{ENOENT, std::system_category()}) {
        return create_key(data_dir, store);
    }
    return fmt::format("cannot read {}: {}", location_file.string(), types::to_string(error));
}

} // namespace

std::shared_ptr<PasswordSealer> make_password_sealer(std::filesystem::path const& data_dir, SecretStore& store)
{
    auto key = load_or_create_key(data_dir, store);
    if (!key) {
        CV_LOG_ERROR(LogTarget, "Saved passwords cannot be opened or sealed: {}", key.error());
        return std::make_shared<SecretboxSealer>(std::nullopt);
    }
    return std::make_shared<SecretboxSealer>(std::move(*key));
}

// The pool is held by reference and must outlive the coroutine; the folder and the store are moved
// into the job, which keeps the store alive while it runs.
boost::asio::awaitable<std::shared_ptr<PasswordSealer>>
open_password_sealer(runtime::BlockingPool& pool, std::filesystem::path data_dir, std::shared_ptr<SecretStore> store)
{
    // g++ 12: named before co_await (HACKING.md)
    auto job = [data_dir = std::move(data_dir), store = std::move(store)] {
        return make_password_sealer(data_dir, *store);
    };
    co_return co_await runtime::blocking(pool, std::move(job));
}

} // namespace corvantile::storage
