/*
 * Drives the password sealer through repeated starts over one data folder and one fake secret
 * store, checking where the key ends up and that a lost key is not replaced. Installation pairs
 * the store with a temporary folder, and both keep their state between calls of start(), so a
 * second call stands for a restart. The recorded location decides where a later start looks: the
 * tests change the store, the key or that record between two starts and then compare folder, store
 * and log. The log capture has to be in place before the start whose errors are counted.
 */
#include "core/storage/key_store.hpp"

#include "core/runtime/blocking_pool.hpp"
#include "core/storage/secretbox_sealer.hpp"

#include "tests/support/log_capture.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using storage::SecretLookup;
using storage::SecretLookupStatus;

// The behaviour may be switched between two starts while `secrets` stays, which lets a working
// store fall silent and later come back with its items intact.
class FakeSecretStore final : public storage::SecretStore
{
public:
    enum class Behaviour
    {
        Answers,
        Refuses, // answers lookups but does not keep anything
        Silent,  // never answers in time
    };

    SecretLookup lookup(std::string_view purpose) override
    {
        ++lookups;
        if (behaviour == Behaviour::Silent) {
            // Unavailable is returned even when `secrets` holds the item, so the caller learns
            // that there was no answer, not that there is no key.
            return {SecretLookupStatus::Unavailable, {}};
        }
        auto const found = secrets.find(std::string{purpose});
        if (found == secrets.end()) {
            return {SecretLookupStatus::Missing, {}};
        }
        return {SecretLookupStatus::Found, found->second};
    }

    bool store(std::string_view purpose, std::string_view /*label*/, std::string_view secret) override
    {
        ++stores;
        // Refused calls have already been counted above, so a test that allows refusals compares
        // `stores` with an earlier reading instead of with zero.
        if (behaviour != Behaviour::Answers) {
            return false;
        }
        // A second store under the same purpose overwrites the first without a trace in the map;
        // `stores` is what reveals it.
        secrets[std::string{purpose}] = secret;
        return true;
    }

    Behaviour behaviour = Behaviour::Answers;
    std::map<std::string, std::string> secrets;
    int lookups = 0;
    int stores = 0;
};

std::string read_bytes(fs::path const& path)
{
    // A file that cannot be opened reads as an empty string, not as an error, so location() is
    // empty when nothing was recorded.
    auto in = std::ifstream{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void write_bytes(fs::path const& path, std::string const& bytes)
{
    // Truncating matters when a key file is damaged: writing the first half must not leave the old
    // second half behind it.
    auto out = std::ofstream{path, std::ios::binary | std::ios::trunc};
    out << bytes;
}

// Every entry under `folder` with its bytes ("<folder>" for folders).
std::map<std::string, std::string> snapshot(fs::path const& folder)
{
    auto entries = std::map<std::string, std::string>{};
    for (auto const& entry : fs::recursive_directory_iterator{folder}) {
        auto const name = fs::relative(entry.path(), folder).string();
        // The fixed marker makes an empty folder count and shows a file that turned into a folder.
        // Two snapshots differ when an entry is added, removed, renamed or rewritten; modes and
        // times are not compared.
        entries[name] = entry.is_directory() ? "<folder>" : read_bytes(entry.path());
    }
    return entries;
}

unsigned mode_of(fs::path const& path)
{
    struct stat info
    {};
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed stat the zeroed
    // `info` yields mode 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600.
    return info.st_mode & 07777U;
}

// The umask belongs to the whole process, so it must be put back even when a test leaves early.
// umask() returns the previous mask, which is the one way to learn it here; copying is deleted so
// that it is restored once.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask)
        : saved_{::umask(mask)}
    {}
    UmaskGuard(UmaskGuard const&) = delete;
    UmaskGuard& operator=(UmaskGuard const&) = delete;
    UmaskGuard(UmaskGuard&&) = delete;
    UmaskGuard& operator=(UmaskGuard&&) = delete;
    ~UmaskGuard() { ::umask(saved_); }

private:
    mode_t saved_;
};

std::vector<std::string> storage_errors(LogCapture const& capture)
{
    auto errors = std::vector<std::string>{};
    for (auto const& line : capture.lines_without_time()) {
        // The time is already stripped, so the level starts the line. Warnings, and errors logged
        // under another target, are not counted.
        if (line.starts_with("ERROR corvantile_core::storage: ")) {
            errors.push_back(line);
        }
    }
    return errors;
}

// A data folder and the secret store of one user, started as often as a test needs.
struct Installation
{
    [[nodiscard]] fs::path const& data_dir() const { return sandbox.path(); }
    [[nodiscard]] fs::path path_of(char const* name) const { return sandbox / name; }
    [[nodiscard]] std::string location() const { return read_bytes(path_of("secret-key-location")); }
    [[nodiscard]] std::shared_ptr<storage::PasswordSealer> start()
    {
        return storage::make_password_sealer(data_dir(), store);
    }

    Sandbox sandbox;
    FakeSecretStore store;
};

// The store is the shared one passed to open_password_sealer, not the member of the installation,
// so counts and secrets are read from `shared_store`.
TEST(KeyStore, TheSecretStoreKeepsTheKeyMadeAtTheFirstStartAndLaterStartsReuseIt)
{
    auto installation = Installation{};
    auto io = boost::asio::io_context{};
    auto pool = runtime::BlockingPool{1};
    auto shared_store = std::make_shared<FakeSecretStore>();
    auto const first = run_async(io, storage::open_password_sealer(pool, installation.data_dir(), shared_store));
    auto const sealed = first->seal("hunter2");
    ASSERT_TRUE(sealed.has_value());

    EXPECT_EQ(installation.location(), "secret-service");
    ASSERT_EQ(shared_store->secrets.count("password-key"), 1U);
    auto const key_text = shared_store->secrets.at("password-key");
    EXPECT_TRUE(storage::SecretKey::from_text(key_text).has_value()) << key_text;
    EXPECT_FALSE(fs::exists(installation.path_of("secret-key")));
    // The key text is searched for in each file of the folder, whatever its name, so a copy left
    // in an unexpected file is found too.
    for (auto const& [name, bytes] : snapshot(installation.data_dir())) {
        EXPECT_EQ(bytes.find(key_text), std::string::npos) << name << " holds the key";
    }

    auto const second = run_async(io, storage::open_password_sealer(pool, installation.data_dir(), shared_store));
    EXPECT_EQ(second->open(*sealed), "hunter2");
    // One store call after two starts means that the second start looked the key up instead of
    // making another.
    EXPECT_EQ(shared_store->stores, 1);
    EXPECT_EQ(shared_store->secrets.at("password-key"), key_text);
}

TEST(KeyStore, AKeyFileOnlyTheUserMayReadHoldsTheKeyWhenTheStoreDoesNotKeepIt)
{
    // The two behaviours fail differently: Refuses answers the lookup with Missing, Silent with
    // Unavailable. On a first start both have to end with a key file.
    for (auto const behaviour : {FakeSecretStore::Behaviour::Refuses, FakeSecretStore::Behaviour::Silent}) {
        auto installation = Installation{};
        installation.store.behaviour = behaviour;
        auto const sealed = [&] {
            // With a umask of 0 a new file gets exactly the mode it was created with, so 0600
            // below must come from the storage code. Under a umask of 077 even a request for 0666
            // would end as 0600 and hide a mistake. The guard ends with the lambda.
            auto const permissive = UmaskGuard{0};
            return installation.start()->seal("hunter2");
        }();
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(installation.location(), "key-file");
        EXPECT_EQ(mode_of(installation.path_of("secret-key")), 0600U);
        EXPECT_TRUE(storage::SecretKey::from_text(read_bytes(installation.path_of("secret-key"))).has_value());

        // A store that answers now changes nothing: the recorded location holds the key.
        installation.store.behaviour = FakeSecretStore::Behaviour::Answers;
        auto const stores_before = installation.store.stores;
        EXPECT_EQ(installation.start()->open(*sealed), "hunter2");
        EXPECT_EQ(installation.store.stores, stores_before);
        EXPECT_TRUE(installation.store.secrets.empty());
        EXPECT_EQ(installation.location(), "key-file");
    }
}

// `at_creation` decides where the first key lives: Answers puts it in the store, Refuses in the
// key file. `damage` runs after the first password is sealed, and `repair` has to bring back
// exactly that key.
struct LostKeyCase
{
    char const* what;
    FakeSecretStore::Behaviour at_creation;
    std::function<void(Installation&)> damage;
    std::function<void(Installation&)> repair;
};

TEST(KeyStore, AKeyThatCannotBeLoadedSealsAndOpensNothingAndIsNeverReplaced)
{
    using Behaviour = FakeSecretStore::Behaviour;
    // What the damage took away, for the repair to put back.
    auto kept = std::string{};
    // The returned closure fills `kept` by reference. All cases share that one string, so a damage
    // step must save its own bytes before its repair step reads them.
    auto const keep_file = [&kept](char const* name) {
        return [&kept, name](Installation& installation) { kept = read_bytes(installation.path_of(name)); };
    };
    auto const restore_file = [&kept](char const* name) {
        return [&kept, name](Installation& installation) {
            // One case leaves a folder at this path, which could not be opened for writing, so
            // whatever stands there is removed first.
            fs::remove_all(installation.path_of(name));
            write_bytes(installation.path_of(name), kept);
        };
    };
    auto const cases = std::vector<LostKeyCase>{
        {"the store no longer answers", Behaviour::Answers,
         [](Installation& installation) { installation.store.behaviour = Behaviour::Silent; },
         [](Installation& installation) { installation.store.behaviour = Behaviour::Answers; }},
        {"the store's item is gone", Behaviour::Answers,
         [&kept](Installation& installation) {
             kept = installation.store.secrets.at("password-key");
             // The lookup now says Missing, as on a first start; only the recorded location tells
             // that a key once existed.
             installation.store.secrets.clear();
         },
         [&kept](Installation& installation) { installation.store.secrets["password-key"] = kept; }},
        {"the store's item is damaged", Behaviour::Answers,
         [&kept](Installation& installation) {
             kept = installation.store.secrets.at("password-key");
             // Without its first four characters the item is still Found, so the text itself has
             // to be rejected.
             installation.store.secrets["password-key"] = kept.substr(4);
         },
         [&kept](Installation& installation) { installation.store.secrets["password-key"] = kept; }},
        {"the key file is damaged", Behaviour::Refuses,
         [&](Installation& installation) {
             keep_file("secret-key")(installation);
             write_bytes(installation.path_of("secret-key"), kept.substr(0, kept.size() / 2));
         },
         restore_file("secret-key")},
        {"the key file is gone", Behaviour::Refuses,
         [&](Installation& installation) {
             keep_file("secret-key")(installation);
             fs::remove(installation.path_of("secret-key"));
         },
         restore_file("secret-key")},
        {"the location is unknown", Behaviour::Answers,
         [&](Installation& installation) {
             keep_file("secret-key-location")(installation);
             // This is neither of the two words the other tests read back, "secret-service" and
             // "key-file".
             write_bytes(installation.path_of("secret-key-location"), "keychain");
         },
         restore_file("secret-key-location")},
        {"the location cannot be read", Behaviour::Answers,
         [&](Installation& installation) {
             keep_file("secret-key-location")(installation);
             fs::remove(installation.path_of("secret-key-location"));
             // A folder in place of the file is unreadable but not absent, so it must not pass for
             // a first start with no location recorded.
             fs::create_directory(installation.path_of("secret-key-location"));
         },
         restore_file("secret-key-location")},
    };
    for (auto const& [what, at_creation, damage, repair] : cases) {
        SCOPED_TRACE(what);
        auto installation = Installation{};
        installation.store.behaviour = at_creation;
        auto const sealed = installation.start()->seal("hunter2");
        ASSERT_TRUE(sealed.has_value());

        damage(installation);
        // Taken after the damage, so the comparisons below show only what the failed start
        // changed.
        auto const before = snapshot(installation.data_dir());
        auto const stores_before = installation.store.stores;
        auto const secrets_before = installation.store.secrets;
        {
            auto capture = LogCapture{"info"};
            auto const scope = log::ScopedDefault{capture.pipeline()};
            auto const sealer = installation.start();
            EXPECT_EQ(sealer->open(*sealed), std::nullopt);
            // Sealing has to fail as well: with a new key it would succeed, and the first password
            // would stay unreadable.
            EXPECT_EQ(sealer->seal("hunter2"), std::nullopt);
            // Recognising sealed text has to work without the key.
            EXPECT_TRUE(sealer->is_sealed(*sealed));
            // Opening and sealing both failed, yet the lost key is reported once.
            EXPECT_EQ(storage_errors(capture).size(), 1U);
        }
        EXPECT_EQ(snapshot(installation.data_dir()), before) << "the data folder is left as it was";
        EXPECT_EQ(installation.store.stores, stores_before) << "no second key is stored";
        EXPECT_EQ(installation.store.secrets, secrets_before);

        repair(installation);
        EXPECT_EQ(installation.start()->open(*sealed), "hunter2") << "the first key is still the key";
    }
}

TEST(KeyStore, NoKeyIsHandedOutBeforeItsLocationIsRecorded)
{
    for (auto const behaviour : {FakeSecretStore::Behaviour::Answers, FakeSecretStore::Behaviour::Refuses}) {
        auto const sandbox = Sandbox{};
        auto store = FakeSecretStore{};
        store.behaviour = behaviour;
        auto capture = LogCapture{"info"};
        auto const scope = log::ScopedDefault{capture.pipeline()};
        // The data folder does not exist, so no location can be written into it. The Answers round
        // shows that a store willing to keep the key is not enough to get a working sealer.
        auto const sealer = storage::make_password_sealer(sandbox / "never-created", store);
        EXPECT_EQ(sealer->seal("hunter2"), std::nullopt);
        EXPECT_EQ(storage_errors(capture).size(), 1U);
    }
}

} // namespace
} // namespace corvantile::test
