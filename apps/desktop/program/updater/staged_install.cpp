/*
 * Installs a package in steps that can be undone until the last one. The arguments and the
 * archive's member names are checked first, then tar unpacks into a staging folder beside the
 * installed versions, and the unpacked program is run to confirm its version. Only then does the
 * folder get its final name and the `current` link get replaced. A guard object owns the new
 * folder throughout and deletes it on every early return, so the order of renaming, retargeting
 * the guard and releasing it matters.
 */
#include "apps/desktop/program/updater/staged_install.hpp"

#include "apps/desktop/program/updater/semver.hpp"
#include "platform/process.hpp"
#include "platform/rename_no_replace.hpp"

#include <fmt/format.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvantile::updater {

namespace {

namespace fs = std::filesystem;

auto constexpr ListingLimitBytes = std::size_t{16 * 1024 * 1024};
auto constexpr VersionOutputLimitBytes = std::size_t{4096};

UpdateError install_error(std::string_view reason)
{
    return UpdateError{fmt::format("The update could not be installed: {}", reason)};
}

// Removes a folder the install made unless the install reached its end.
class RemoveUnlessKept
{
public:
    // An empty path means there is nothing to remove, which is how keep() disarms the destructor.
    // Copying and moving are deleted so that two guards can't own one folder.
    explicit RemoveUnlessKept(fs::path path)
        : path_(std::move(path))
    {}
    RemoveUnlessKept(RemoveUnlessKept const&) = delete;
    RemoveUnlessKept& operator=(RemoveUnlessKept const&) = delete;
    RemoveUnlessKept(RemoveUnlessKept&&) = delete;
    RemoveUnlessKept& operator=(RemoveUnlessKept&&) = delete;
    ~RemoveUnlessKept()
    {
        if (!path_.empty()) {
            auto ignored = std::error_code{};
            fs::remove_all(path_, ignored);
        }
    }

    // Must follow a rename of the folder; otherwise the guard would look for the old name and
    // leave the renamed folder behind.
    void moved_to(fs::path path) { path_ = std::move(path); }
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

// A member name as GNU tar lists it is refused when it is absolute or steps out with "..".
UpdateResult<void> check_members(std::string_view listing)
{
    // Takes one name per line; a last line without a newline is still checked, and an empty
    // listing passes.
    while (!listing.empty()) {
        auto const end = listing.find('\n');
        auto const member = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (member.starts_with('/')) {
            return install_error(fmt::format("the package has an absolute member \"{}\"", member));
        }
        // Compares whole path steps, so "a/../b" is refused while "a..b" is an ordinary name.
        for (auto const& step : fs::path{member}) {
            if (step == "..") {
                return install_error(fmt::format("the package has a member outside its folder \"{}\"", member));
            }
        }
    }
    return {};
}

// Serves both listing and unpacking; `what` is the verb put into the error message. A failed start
// and a non-zero exit code are reported separately.
UpdateResult<std::string>
run_tar(StagedInstallSettings const& settings, std::vector<std::string> argv, std::string_view what)
{
    auto const run = platform::run_for_output({std::move(argv), settings.search_path}, ListingLimitBytes);
    if (!run) {
        return install_error(fmt::format("tar could not be started: {}", run.error().message));
    }
    if (run->status.code != 0) {
        return install_error(fmt::format("tar could not {} the package", what));
    }
    // Output that fills the limit may have been cut short, and names beyond the cut would escape
    // check_members, so it counts as a failure.
    if (run->output.size() == ListingLimitBytes) {
        return install_error("the package lists too many members");
    }
    return UpdateResult<std::string>{boost::system::in_place_value, run->output};
}

// Runs the program from the staging folder, which also shows that it starts on this machine before
// `current` points to it.
UpdateResult<void>
check_reported_version(StagedInstallSettings const& settings, fs::path const& folder, std::string_view version)
{
    auto argv = settings.version_command;
    if (argv.empty()) {
        return install_error("no command is set to ask the new program for its version");
    }
    auto const program = folder / argv.front();
    if (!fs::is_regular_file(program)) {
        return install_error(fmt::format("the package has no program {}", argv.front()));
    }
    // The configured name is relative to the version's folder, so it is replaced by the full path
    // in this local copy of the command.
    argv.front() = program.string();
    auto const run = platform::run_for_output({std::move(argv), settings.search_path}, VersionOutputLimitBytes);
    if (!run) {
        return install_error(fmt::format("the new program could not be started: {}", run.error().message));
    }
    if (run->status.code != 0) {
        return install_error("the new program failed when asked for its version");
    }
    auto reported = std::string_view{run->output};
    // Drops the line ending a program prints after its version: "1.2.0\n" becomes "1.2.0". What is
    // left must match as text, not by precedence, so differing build metadata is a mismatch.
    while (!reported.empty() && (reported.back() == '\n' || reported.back() == '\r' || reported.back() == ' ')) {
        reported.remove_suffix(1);
    }
    if (reported != version) {
        return install_error(fmt::format("the new program reports version \"{}\", not {}", reported, version));
    }
    return {};
}

} // namespace

UpdateResult<fs::path>
install_package(StagedInstallSettings const& settings, fs::path const& package, std::string_view version)
{
    // Besides refusing malformed versions, this keeps the folder name to a single path step, since
    // the parser accepts no slash.
    if (!Semver::parse(version)) {
        return install_error(fmt::format("\"{}\" is not a version", version));
    }
    auto const versions = settings.root / "versions";
    auto const target = versions / version;
    auto error = std::error_code{};
    if (!fs::is_directory(versions, error)) {
        return install_error(
            fmt::format("{} is not a per-user install (it has no versions folder)", settings.root.string()));
    }
    // symlink_status doesn't follow links, so even a dangling link under this name counts as
    // installed.
    if (fs::exists(fs::symlink_status(target, error))) {
        return install_error(fmt::format("version {} is installed already", version));
    }

    auto const listing = run_tar(settings, {"tar", "-tzf", package.string()}, "read");
    if (!listing) {
        return listing.error();
    }
    if (auto const members = check_members(*listing); !members) {
        return members.error();
    }

    // mkdtemp replaces the six X characters in place, so it needs a writable string and the real
    // name is read back from it. Being inside `versions`, the staging folder can take its final
    // name by a plain rename.
    auto staging_template = (versions / fmt::format("{}.staging-XXXXXX", version)).string();
    if (::mkdtemp(staging_template.data()) == nullptr) {
        return install_error(fmt::format("the staging folder could not be made: {}",
                                         std::error_code(errno, std::system_category()).message()));
    }
    auto const staging = fs::path{staging_template};
    // From here on each early return removes the unpacked tree.
    auto made = RemoveUnlessKept{staging};

    auto const unpacked =
        run_tar(settings, {"tar", "-xzf", package.string(), "-C", staging.string(), "--no-same-owner"}, "unpack");
    if (!unpacked) {
        return unpacked.error();
    }
    if (auto const reported = check_reported_version(settings, staging, version); !reported) {
        return reported.error();
    }

    if (auto const renamed = platform::rename_no_replace(staging, target); renamed) {
        return install_error(fmt::format("the staging folder could not be renamed: {}", renamed.message()));
    }
    // The steps below can still fail, and the guard must then remove the version folder under its
    // final name.
    made.moved_to(target);

    // Reuses the random ending of the staging name for the temporary link:
    // "1.2.0-rc.1.staging-Ab12Cd" gives "Ab12Cd", hence "current.new-Ab12Cd". Searching from the
    // end skips dashes in the version itself.
    auto const suffix = staging.filename().string().substr(staging.filename().string().rfind('-') + 1);
    auto const new_link = settings.root / fmt::format("current.new-{}", suffix);
    // The link target is relative, "versions/1.2.0", so it resolves from the root folder wherever
    // that lies.
    fs::create_symlink(fs::path{"versions"} / version, new_link, error);
    if (error) {
        return install_error(fmt::format("the new current link could not be made: {}", error.message()));
    }
    // The one atomic step: `current` names the old version or the new one, never nothing.
    fs::rename(new_link, settings.root / "current", error);
    // The guard covers only the version folder, so the temporary link has to be removed by hand.
    if (error) {
        auto ignored = std::error_code{};
        fs::remove(new_link, ignored);
        return install_error(fmt::format("the current link could not be replaced: {}", error.message()));
    }
    // `current` now points into this folder, so the guard must let go of it before returning.
    made.keep();
    return UpdateResult<fs::path>{boost::system::in_place_value, target};
}

} // namespace corvantile::updater
