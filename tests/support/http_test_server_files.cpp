/*
 * Turns a request path into a file under the root and wraps its bytes in a resource. The path is
 * decoded, rebuilt from checked segments, resolved to its real location and compared with the root
 * before its content is loaded. Loading goes through a cache that lookups share under a mutex.
 * Pacing and login rules are set on the new resource afterwards, so they are not part of what is
 * cached.
 */
#include "tests/support/http_test_server_files.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

namespace corvantile::test {
namespace {

std::optional<int> hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text)
{
    auto decoded = std::string{};
    decoded.reserve(text.size());
    for (auto i = std::size_t{0}; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41" has size
        // 3 and passes.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        auto const high = hex_value(text[i + 1]);
        auto const low = hex_value(text[i + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        decoded += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return decoded;
}

// The path relative to the root, or nothing when it must be refused.
std::optional<std::filesystem::path> relative_path(std::string_view path)
{
    auto const decoded = percent_decode(path);
    // Checked after decoding, so "%00" and "%5C" are caught as well as the plain characters.
    if (!decoded || decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) {
        return std::nullopt;
    }
    auto relative = std::filesystem::path{};
    auto rest = std::string_view{*decoded};
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        auto const segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment == "..") {
            return std::nullopt;
        }
        // Dropping empty segments also drops the leading slash; an absolute right-hand side would
        // replace the root in root_ / relative. "/a//./b" becomes "a/b".
        if (!segment.empty() && segment != ".") {
            relative /= std::filesystem::path{std::string{segment}};
        }
    }
    return relative;
}

bool is_within(std::filesystem::path const& file, std::filesystem::path const& root)
{
    // Compares whole components, which a text prefix would not: for root /srv/www, /srv/www2/x
    // gives ../www2/x and fails. Both paths must be canonical, as nothing is resolved here.
    auto const relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

std::optional<std::string> read_whole_file(std::filesystem::path const& file)
{
    auto ec = std::error_code{};
    auto const size = std::filesystem::file_size(file, ec);
    auto in = std::ifstream{file, std::ios::binary};
    if (ec || !in) {
        return std::nullopt;
    }
    auto content = std::string(static_cast<std::size_t>(size), '\0');
    // A file that shrank since file_size yields fewer bytes than asked for, which fails the read
    // instead of returning padded content.
    if (!in.read(content.data(), static_cast<std::streamsize>(content.size()))) {
        return std::nullopt;
    }
    return content;
}

StaticFiles::StaticFiles(std::filesystem::path root, StaticFilePolicy policy)
    : policy_{std::move(policy)}
{
    if (!root.empty()) {
        // Throws when the folder does not exist, so a wrong root fails at construction.
        root_ = std::filesystem::canonical(root);
    }
}

StaticFiles::Lookup StaticFiles::find(std::string_view path) const
{
    if (root_.empty()) {
        return Lookup{};
    }
    auto const relative = relative_path(path);
    if (!relative) {
        return Lookup{.kind = Lookup::Kind::Refused, .resource = std::nullopt};
    }
    auto ec = std::error_code{};
    auto const file = std::filesystem::canonical(root_ / *relative, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        return Lookup{};
    }
    if (!is_within(file, root_)) {
        return Lookup{.kind = Lookup::Kind::Refused, .resource = std::nullopt};
    }
    auto content = content_of(file);
    if (!content) {
        return Lookup{};
    }
    auto resource = Resource::shared(std::move(content), content_type_for(file));
    if (policy_.bytes_per_second > 0) {
        resource.slow(policy_.bytes_per_second);
    }
    auto const guarded = std::ranges::find_if(policy_.protected_prefixes,
                                              [&](auto const& rule) { return path.starts_with(rule.prefix); });
    if (guarded != policy_.protected_prefixes.end()) {
        resource.require_basic_auth(guarded->credentials.user, guarded->credentials.password);
    }
    return Lookup{.kind = Lookup::Kind::Found, .resource = std::move(resource)};
}

std::shared_ptr<std::string const> StaticFiles::content_of(std::filesystem::path const& file) const
{
    auto ec = std::error_code{};
    auto const size = std::filesystem::file_size(file, ec);
    auto const modified = std::filesystem::last_write_time(file, ec);
    if (ec) {
        return nullptr;
    }
    {
        // Held for the cache lookup alone, so reading a large file does not block other threads.
        // Two threads may both read the same file; the later one replaces the entry, and the
        // earlier content lives on through its shared pointer.
        auto const lock = std::scoped_lock{mutex_};
        if (auto const found = cache_.find(file);
            found != cache_.end() && found->second.size == size && found->second.modified == modified) {
            return found->second.content;
        }
    }
    auto content = read_whole_file(file);
    if (!content) {
        return nullptr;
    }
    auto shared = std::make_shared<std::string const>(std::move(*content));
    auto const lock = std::scoped_lock{mutex_};
    // Size and time were taken before the read, so a file changed meanwhile no longer matches them
    // and is reread next time.
    cache_[file] = CachedFile{.size = size, .modified = modified, .content = shared};
    return shared;
}

} // namespace corvantile::test
