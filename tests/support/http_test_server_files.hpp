#pragma once

#include "tests/support/http_test_server_resource.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::test {

// How the root folder's files are answered, beyond their bytes.
struct StaticFilePolicy
{
    struct ProtectedPrefix
    {
        std::string prefix; // a request path that starts with this, e.g. "/private/"
        BasicCredentials credentials;
    };

    std::uint64_t bytes_per_second = 0; // every file's body paced at this rate; 0: unpaced
    // Files whose path starts with one of these prefixes answer 401 without its credentials; the first match holds.
    std::vector<ProtectedPrefix> protected_prefixes;
};

// The whole content of `file`, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> read_whole_file(std::filesystem::path const& file);

// StaticFiles: the test server's root folder, looked up by request path.
//
// MODEL
//   The path is percent-decoded and split on "/"; a ".." segment, a NUL or backslash, or a file whose real
//   location (symbolic links resolved) lies outside the root is refused. Found files become resources with byte
//   ranges and the content type of their extension. Contents are cached by path and reread when the file's size
//   or modification time changes, so a large file is read once, not once per request. The policy's pacing and
//   logins are applied to every found file.
//
// Thread safety: find may be called from any thread.
class StaticFiles
{
public:
    struct Lookup
    {
        enum class Kind
        {
            Found,
            Missing,
            Refused
        };
        Kind kind = Kind::Missing;
        std::optional<Resource> resource; // set when Found
    };

    // An empty root serves nothing.
    explicit StaticFiles(std::filesystem::path root, StaticFilePolicy policy = {});

    [[nodiscard]] Lookup find(std::string_view path) const;

private:
    struct CachedFile
    {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::shared_ptr<std::string const> content;
    };

    [[nodiscard]] std::shared_ptr<std::string const> content_of(std::filesystem::path const& file) const;

    std::filesystem::path root_; // canonical
    StaticFilePolicy policy_;
    mutable std::mutex mutex_;
    mutable std::map<std::filesystem::path, CachedFile> cache_;
};

} // namespace corvantile::test
