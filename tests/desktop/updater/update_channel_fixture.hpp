#pragma once

#include "apps/desktop/program/updater/updater.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/desktop/updater/install_tree.hpp"
#include "tests/desktop/updater/minisign_signer.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace corvantile::test {

// A release channel on the HTTPS test server, signed by a key minisign makes for the test, and a per-user install
// of version 1.0.0 in the sandbox, reached through a real core that trusts the test CA.
class UpdateChannelFixture : public CoreNetFixture
{
protected:
    UpdateChannelFixture();

    // A package of `version` whose program prints `version`, signed with the trusted comment "version:<signed_as>"
    // (the version by default), served at /packages/<version>.tar.gz. Answers its bytes.
    std::string publish_package(std::string const& version, std::string signed_as = {});
    // The manifest announcing the package of `version` last published, signed, at /update.json and its signature.
    [[nodiscard]] nlohmann::json manifest_for(std::string const& version) const;
    void publish_manifest(nlohmann::json const& manifest);

    [[nodiscard]] std::shared_ptr<updater::Updater>
    make_updater(updater::UpdateResult<updater::UpdateSettings> channel);
    [[nodiscard]] std::shared_ptr<updater::Updater> make_updater();

    [[nodiscard]] std::string installed_tree() const { return tree_fingerprint(install_root_); }

    HttpTestServer secure_{HttpTestServer::Options{.https = true}};
    MinisignSigner signer_{sandbox_ / "keys"};
    updater::MinisignKey key_;
    std::filesystem::path install_root_ = sandbox_ / "install";
    std::filesystem::path cache_ = sandbox_ / "cache";
    std::string package_signature_; // of the package last published
    std::uint64_t package_size_ = 0;
};

} // namespace corvantile::test
