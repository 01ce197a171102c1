/*
 * Decides which paths the page may touch by comparing canonical paths. Construction and
 * add_picked() store canonical roots, and resolve() brings a requested path into the same form, so
 * a comparison of path components settles the question. The mutex guards the list of roots, which
 * can grow while another thread resolves a path; the data folder is set once at construction and
 * read without the lock.
 */
#include "apps/desktop/program/operations/file_scope.hpp"

#include "core/core.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace corvantile::desktop::host {
namespace {

namespace fs = std::filesystem;

// The canonical form of an existing path, or of a new one's existing parent joined with its plain name.
std::optional<fs::path> canonical_form(fs::path const& path)
{
    // symlink_status() looks at a link itself, so a dangling link counts as existing: canonical()
    // then fails and the path is refused. With status() it would pass for a new plain name, and
    // its target would go unjudged.
    auto error = std::error_code{};
    auto const status = fs::symlink_status(path, error);
    if (!error && status.type() != fs::file_type::not_found) {
        auto canonical = fs::canonical(path, error);
        return error ? std::nullopt : std::optional{canonical};
    }
    auto const name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    auto parent = fs::canonical(path.parent_path(), error);
    if (error) {
        return std::nullopt;
    }
    return parent / name;
}

bool lies_under(fs::path const& path, fs::path const& root)
{
    // Whole components are compared: for the root /home/ann, the path /home/ann/x matches to the
    // root's end, while /home/annex stops at "ann" and fails. A path equal to the root passes.
    auto const [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    static_cast<void>(path_end);
    return root_end == root.end();
}

// Whether the canonical `path` names one of the core's own files in the data folder.
bool is_private_data_file(fs::path const& path, fs::path const& data_folder)
{
    if (!core::is_private_data_file_name(path.filename().string())) {
        return false;
    }
    auto error = std::error_code{};
    return fs::equivalent(path.parent_path(), data_folder, error) && !error;
}

} // namespace

FileScope::FileScope(std::vector<fs::path> const& roots, std::optional<fs::path> data_folder)
    : data_folder_(std::move(data_folder))
{
    for (auto const& root : roots) {
        if (!root.is_absolute()) {
            continue;
        }
        if (auto canonical = canonical_form(root)) {
            roots_.push_back(std::move(*canonical));
        }
    }
}

std::vector<fs::path> FileScope::user_roots(platform::KnownFolderEnvironment const& environment,
                                            fs::path const& data_folder)
{
    auto roots = std::vector<fs::path>{data_folder};
    for (auto const& folder : {environment.home ? std::optional{fs::path{*environment.home}} : std::nullopt,
                               platform::downloads_folder(environment), platform::documents_folder(environment)}) {
        if (folder && !folder->empty()) {
            roots.push_back(*folder);
        }
    }
    return roots;
}

void FileScope::add_picked(fs::path const& path)
{
    if (!path.is_absolute()) {
        return;
    }
    if (auto canonical = canonical_form(path)) {
        // The disk is read before the lock is taken, so a slow folder does not hold up resolve()
        // on other threads.
        auto const lock = std::scoped_lock{mutex_};
        roots_.push_back(std::move(*canonical));
    }
}

CommandResult<fs::path> FileScope::resolve(std::string_view path) const
{
    auto const refused = CommandError{fmt::format("Access to {} is not allowed", path)};
    auto const requested = fs::path{path};
    if (!requested.is_absolute()) {
        return refused;
    }
    auto canonical = canonical_form(requested);
    // Private files are refused before the roots are asked, because user_roots() makes the data
    // folder itself a root.
    if (!canonical || (data_folder_ && is_private_data_file(*canonical, *data_folder_))) {
        return refused;
    }
    auto const lock = std::scoped_lock{mutex_};
    if (std::none_of(roots_.begin(), roots_.end(),
                     [&](fs::path const& root) { return lies_under(*canonical, root); })) {
        return refused;
    }
    return CommandResult<fs::path>{boost::system::in_place_value, std::move(*canonical)};
}

} // namespace corvantile::desktop::host
