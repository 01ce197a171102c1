#pragma once

#include "core/storage/password_sealer.hpp"
#include "core/storage/secret_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string_view>

namespace corvantile::runtime {
class BlockingPool;
} // namespace corvantile::runtime

namespace corvantile::storage {

// The key of the password sealer: where it lives and how the sealer is made from it.
//
// WHERE THE KEY LIVES
//   In the desktop's secret store (purpose "password-key") when the store confirms keeping it at creation,
//   otherwise in the file "secret-key" of the data folder (base64, mode 0600, replaced atomically). The file
//   "secret-key-location" of the data folder says which: "secret-service" or "key-file". It is written last, once
//   the key is safely kept, and a sealer with a key is handed out only after that.
//
// ONE KEY PER DATA FOLDER
//   Without "secret-key-location" a new key is made (the first start). With it, the key is only ever loaded:
//   when that fails (the store does not answer, its item is gone, the key file is damaged, the location is
//   unknown) the sealer has no key, seals and opens nothing, and one error is logged. Nothing replaces a key
//   whose location is recorded, since every password sealed with it would be lost.
//
// Thread safety: blocking file and secret-store work; make_password_sealer runs on the blocking pool through
// open_password_sealer. One data folder is used by one process (the data folder lock) and opened once.

inline auto constexpr KeyLocationFileName = std::string_view{"secret-key-location"};
inline auto constexpr KeyFileName = std::string_view{"secret-key"};
inline auto constexpr SecretServiceLocation = std::string_view{"secret-service"};
inline auto constexpr KeyFileLocation = std::string_view{"key-file"};
inline auto constexpr PasswordKeyPurpose = std::string_view{"password-key"};

// The sealer of the data folder `data_dir` (which must exist), its key loaded or, on the first start, created.
[[nodiscard]] std::shared_ptr<PasswordSealer> make_password_sealer(std::filesystem::path const& data_dir,
                                                                   SecretStore& store);

// The same on the blocking pool: the core calls this once at start-up and shares the sealer.
[[nodiscard]] boost::asio::awaitable<std::shared_ptr<PasswordSealer>>
open_password_sealer(runtime::BlockingPool& pool, std::filesystem::path data_dir, std::shared_ptr<SecretStore> store);

} // namespace corvantile::storage
