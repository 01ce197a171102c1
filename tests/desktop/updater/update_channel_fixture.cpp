/*
 * Builds what an updater test needs: a sandboxed install of 1.0.0, signed packages and manifests
 * on the HTTPS server, and updaters pointed at them. Publishing a package leaves its size and
 * signature in the fixture, and building a manifest reads them back, so the package has to be
 * published first. The updaters get the manifest's address and the signer's key, and send their
 * requests through the fixture's core.
 */
#include "tests/desktop/updater/update_channel_fixture.hpp"

#include "tests/support/test_files.hpp"

namespace corvantile::test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// key_ can be read from signer_ here because the header declares signer_ first, and members are
// initialised in declaration order.
UpdateChannelFixture::UpdateChannelFixture()
    : CoreNetFixture(trust_test_ca)
    , key_(updater::parse_public_key_file(signer_.public_key_file()).value())
{
    write_program(install_root_ / "versions/1.0.0/bin/corvantile-downloader", "echo 1.0.0");
    // The link target is relative, so it resolves from install_root_. The tests compare the link's
    // text after an install, such as "versions/1.1.0".
    fs::create_directory_symlink("versions/1.0.0", install_root_ / "current");
}

std::string UpdateChannelFixture::publish_package(std::string const& version, std::string signed_as)
{
    auto const tree = sandbox_ / ("tree-" + version);
    write_program(tree / "bin/corvantile-downloader", "echo " + version);
    auto const package = sandbox_ / (version + ".tar.gz");
    run_tar({"-czf", package.string(), "-C", tree.string(), "."}, sandbox_ / "tar.log");
    package_signature_ = signer_.sign(package, "version:" + (signed_as.empty() ? version : signed_as));
    auto bytes = read_file(package);
    package_size_ = bytes.size();
    secure_.serve("/packages/" + version + ".tar.gz", Resource::bytes(bytes));
    return bytes;
}

Json UpdateChannelFixture::manifest_for(std::string const& version) const
{
    // Size and signature belong to the package last published, whatever version is asked for:
    // after publishing 1.1.0, a manifest for 1.0.0 still carries the values of 1.1.0.
    return Json{{"version", version},
                {"released_at", "2026-12-14T12:00:00Z"},
                {"notes", "Faster queues."},
                {"packages",
                 {{"linux-x86_64",
                   {{"url", secure_.url("/packages/" + version + ".tar.gz")},
                    {"size", package_size_},
                    {"signature", package_signature_}}}}}};
}

void UpdateChannelFixture::publish_manifest(Json const& manifest)
{
    auto const text = manifest.dump();
    auto const file = sandbox_ / "update.json";
    // The signature is made over this file and the same text is served, so the two must stay byte
    // for byte equal. The file also stays behind for a test that signs it again with another key.
    write_file(file, text);
    secure_.serve("/update.json", Resource::bytes(text, "application/json"));
    secure_.serve("/update.json.minisig", Resource::bytes(signer_.sign(file, "update manifest"), "text/plain"));
}

std::shared_ptr<updater::Updater>
UpdateChannelFixture::make_updater(updater::UpdateResult<updater::UpdateSettings> channel)
{
    auto setup = updater::UpdaterSetup{.channel = std::move(channel),
                                       .running_version = "1.0.0",
                                       .cache_folder = cache_,
                                       .install_root = install_root_,
                                       .search_path = "/usr/bin:/bin"};
    return std::make_shared<updater::Updater>(
        std::move(setup), [this](core::HttpsFetch fetch) { return core().fetch_https(std::move(fetch)); });
}

std::shared_ptr<updater::Updater> UpdateChannelFixture::make_updater()
{
    return make_updater(updater::UpdateSettings{secure_.url("/update.json"), key_});
}

} // namespace corvantile::test
