/*
 * Tests the updater itself through its three steps: check finds a release and gives a handle,
 * download fetches and verifies the package into the cache, and install switches the "current"
 * link. One test follows the good path in detail, two cover versions that are not newer and
 * channels that are not usable, and a table covers refusals. Check and download are asynchronous
 * and go through run, while install answers directly. Tests publish to the servers first and then
 * make an updater.
 */
#include "apps/desktop/program/updater/updater.hpp"

#include "tests/desktop/updater/update_channel_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <functional>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using updater::Updater;

class UpdaterTest : public UpdateChannelFixture
{
protected:
    // Runs the steps as the interface does, check, download, install, and answers the first refusal's text ("" when
    // every step passed, "no update" when the check found none).
    std::string run_steps(Updater& steps)
    {
        auto const found = run(steps.check());
        // The check's result has two layers: the outer one says whether the check worked, the
        // inner one whether it found a release. The order of these two tests matters, since the
        // inner value exists only on success.
        if (!found) {
            return found.error().message;
        }
        if (!*found) {
            return "no update";
        }
        if (auto downloaded = run(steps.download((*found)->handle)); !downloaded) {
            return downloaded.error().message;
        }
        auto const installed = steps.install((*found)->handle);
        return installed ? "" : installed.error().message;
    }

    [[nodiscard]] std::vector<std::string> cached_files() const
    {
        auto names = std::vector<std::string>{};
        // Iterating a missing folder would throw, and a run refused before its download may not
        // have created the cache. A missing folder counts as empty. Directory order is
        // unspecified, so a comparison with more than one name would need sorting first.
        if (fs::exists(cache_)) {
            for (auto const& entry : fs::directory_iterator{cache_}) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(UpdaterTest, ANewerReleaseIsFoundDownloadedPrivatelyAndInstalled)
{
    publish_package("1.1.0");
    publish_manifest(manifest_for("1.1.0"));
    auto const steps = make_updater();

    auto const found = run(steps->check());
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "1.1.0");
    EXPECT_EQ((*found)->current_version, "1.0.0");
    EXPECT_EQ((*found)->released_at, "2026-12-14T12:00:00Z");
    EXPECT_EQ((*found)->notes, "Faster queues.");
    // A handle from a check is not enough to install; the package must have been downloaded. The
    // refused attempt leaves the handle usable for the download below.
    EXPECT_EQ(steps->install((*found)->handle).error().message, "No update has been downloaded");

    auto const downloaded = run(steps->download((*found)->handle));
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    auto const package = cache_ / "corvantile-downloader-1.1.0-linux-x86_64.tar.gz";
    EXPECT_EQ(cached_files(), std::vector<std::string>{package.filename().string()});
    // Octal modes: 0600 lets only the owner read and write the package, and 0700 keeps other users
    // out of the folder.
    EXPECT_EQ(fs::status(package).permissions(), fs::perms{0600});
    EXPECT_EQ(fs::status(cache_).permissions(), fs::perms{0700});

    auto const installed = steps->install((*found)->handle);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(fs::read_symlink(install_root_ / "current"), fs::path{"versions/1.1.0"});
    // The previous version stays on disk next to the new one; only the link moves. The downloaded
    // package is removed from the cache once it is installed.
    EXPECT_TRUE(fs::exists(install_root_ / "versions/1.0.0/bin/corvantile-downloader"));
    EXPECT_TRUE(cached_files().empty());
}

TEST_F(UpdaterTest, NothingAtOrBelowTheRunningVersionIsOffered)
{
    // By version precedence, 1.0.0-rc.1 comes before 1.0.0, and the build suffix in 1.0.0+build.7
    // does not count, so it equals 1.0.0. A leading "v" must not make a version look newer either.
    for (auto const* version : {"1.0.0", "v1.0.0", "0.9.9", "1.0.0-rc.1", "1.0.0+build.7"}) {
        publish_package(version);
        publish_manifest(manifest_for(version));
        auto const steps = make_updater();
        EXPECT_EQ(run_steps(*steps), "no update") << version;
        // A check that offers nothing must not leave a handle behind. The updater is new in each
        // pass, so no earlier check can have supplied one.
        EXPECT_EQ(run(steps->download("1")).error().message, "No update was found under the handle \"1\"") << version;
    }
}

TEST_F(UpdaterTest, WithoutAChannelEveryStepAnswersWhyAndSendsNothing)
{
    publish_package("1.1.0");
    publish_manifest(manifest_for("1.1.0"));
    auto const plain_endpoint = server_.url("/update.json");
    struct Case
    {
        std::string_view what;
        updater::UpdateResult<updater::UpdateSettings> channel;
        std::string error;
    };
    // The channel is itself a result, and both of these hold an error. The updater is built anyway
    // and has to repeat that error at each step.
    auto const cases = std::vector<Case>{
        {"not configured", updater::update_settings_from("", ""), "Updates are not configured in this build"},
        {"http endpoint setting", updater::update_settings_from(plain_endpoint, base64_of(signer_.public_key_file())),
         "The update endpoint \"" + plain_endpoint + "\" is not an https address ending in /update.json"},
    };
    for (auto const& c : cases) {
        auto const steps = make_updater(c.channel);
        EXPECT_EQ(run(steps->check()).error().message, c.error) << c.what;
        EXPECT_EQ(run(steps->download("1")).error().message, c.error) << c.what;
        EXPECT_EQ(steps->install("1").error().message, c.error) << c.what;
    }
    // A valid release is waiting on the HTTPS server, so empty request lists show that the steps
    // stopped before any network access.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(secure_.requests().empty());
}

// Every refusal names its cause and leaves the install as it was, with no package left behind.
TEST_F(UpdaterTest, RefusalsLeaveTheInstallUntouched)
{
    // A second key pair in its own folder makes signatures that are well formed but do not belong
    // to the key the updater holds.
    auto const other_signer = MinisignSigner{sandbox_ / "other-keys"};
    auto const plain_package = server_.url("/plain/1.1.0.tar.gz");
    struct Case
    {
        std::string_view what;
        // Runs inside the loop, not while the table is built. Each case publishes the manifest,
        // its signature and a package again, which replaces what the case before it had altered or
        // removed.
        std::function<void()> publish;
        std::string error; // the start of the refusal's text
        bool http_endpoint = false;
    };
    auto const good = [this] {
        publish_package("1.1.0");
        return manifest_for("1.1.0");
    };
    auto const cases = std::vector<Case>{
        {"http endpoint", [&] { publish_manifest(good()); },
         "The update manifest could not be downloaded: Network error: Refused to "
         "send a request without https: " +
             server_.url("/plain/update.json"),
         true},
        {"manifest redirected to http",
         [&] {
             // Only the manifest's address is replaced by a redirect. The target is on the plain
             // server, whose request list must still be empty at the end.
             publish_manifest(good());
             secure_.serve("/update.json", Resource::redirect(server_.url("/plain/update.json")));
         },
         "The update manifest could not be downloaded: Network error: Redirect refused: " +
             server_.url("/plain/update.json") + " is not https"},
        {"http package URL",
         [&] {
             // The address is changed before signing, so the signature holds and the refusal has
             // to come from the check of the URL itself.
             auto manifest = good();
             manifest["packages"]["linux-x86_64"]["url"] = plain_package;
             publish_manifest(manifest);
         },
         "The update manifest is invalid: the package \"linux-x86_64\"'s URL is not an https URL"},
        {"package redirected to http",
         [&] {
             publish_manifest(good());
             secure_.serve("/packages/1.1.0.tar.gz", Resource::redirect(plain_package));
         },
         "The update package could not be downloaded: Network error: Redirect refused: " + plain_package +
             " is not https"},
        {"manifest without signature",
         [&] {
             publish_manifest(good());
             secure_.remove("/update.json.minisig");
         },
         "The update manifest's signature could not be downloaded: Server error: 404"},
        {"edited manifest",
         [&] {
             // The edited text is served without signing it again, so the signature at
             // /update.json.minisig still covers the text published one line earlier.
             publish_manifest(good());
             auto edited = good();
             edited["notes"] = "Edited.";
             secure_.serve("/update.json", Resource::bytes(edited.dump()));
         },
         "The update manifest was refused: The signature does not match the file: it was changed after "
         "signing"},
        {"manifest signed by a foreign key",
         [&] {
             publish_manifest(good());
             // This is the very text that publish_manifest wrote and served, so the key is the
             // only thing wrong with the new signature.
             auto const file = sandbox_ / "update.json";
             secure_.serve("/update.json.minisig", Resource::bytes(other_signer.sign(file, "update manifest")));
         },
         "The update manifest was refused: The signature was made with another key"},
        {"oversized manifest",
         [&] {
             auto manifest = good();
             // The notes alone fill the whole limit of 65536 bytes, so the rest of the JSON is
             // sure to push the manifest past it.
             manifest["notes"] = std::string(updater::ManifestLimitBytes, 'n');
             publish_manifest(manifest);
         },
         "The update manifest could not be downloaded: Network error: The file is larger than its limit of 65536 "
         "bytes"},
        {"edited package",
         [&] {
             // Flipping one bit in the middle keeps the length equal to the announced size, so the
             // size check passes and the signature has to catch the change.
             publish_manifest(good());
             auto package = read_file(sandbox_ / "1.1.0.tar.gz");
             package[package.size() / 2] = static_cast<char>(package[package.size() / 2] ^ 0x01);
             secure_.serve("/packages/1.1.0.tar.gz", Resource::bytes(package));
         },
         "The update package was refused: The signature does not match the file: it was changed after "
         "signing"},
        {"package signed by a foreign key",
         [&] {
             // The manifest is signed with the right key and the trusted comment names the right
             // version, which leaves the package's key as the only mismatch.
             auto manifest = good();
             manifest["packages"]["linux-x86_64"]["signature"] =
                 other_signer.sign(sandbox_ / "1.1.0.tar.gz", "version:1.1.0");
             publish_manifest(manifest);
         },
         "The update package was refused: The signature was made with another key"},
        {"older package replayed",
         [&] {
             // The 1.0.5 package is genuine and its signature verifies, and the manifest that
             // calls it 1.1.0 is properly signed too. Only the trusted comment, "version:1.0.5",
             // gives the swap away.
             publish_package("1.0.5");
             auto manifest = manifest_for("1.0.5");
             manifest["version"] = "1.1.0";
             publish_manifest(manifest);
         },
         "The update package was refused: The package's trusted comment does not name version 1.1.0"},
        {"edited trusted comment",
         [&] {
             // Replaces 13 characters with 13 others, so the signature text keeps its layout. The
             // trusted comment has its own signature in the minisign format, and that one no
             // longer matches.
             auto manifest = good();
             auto signature = package_signature_;
             signature.replace(signature.find("version:1.1.0"), 13, "version:1.1.1");
             manifest["packages"]["linux-x86_64"]["signature"] = signature;
             publish_manifest(manifest);
         },
         "The update package was refused: The signature's trusted comment was changed after signing"},
        {"package larger than announced",
         [&] {
             // The announced size acts as the download limit, so one byte less stops the transfer.
             // The expected text ends before the number because the archive's size is not fixed.
             auto manifest = good();
             manifest["packages"]["linux-x86_64"]["size"] = package_size_ - 1;
             publish_manifest(manifest);
         },
         "The update package could not be downloaded: Network error: The file is larger than its limit of"},
        {"package smaller than announced",
         [&] {
             // One byte more than the real size lets the download finish, and the shortfall is
             // found afterwards. The expected text again stops before the byte count.
             auto manifest = good();
             manifest["packages"]["linux-x86_64"]["size"] = package_size_ + 1;
             publish_manifest(manifest);
         },
         "The update package has "},
    };
    // Taken once for all cases, so a change made by one case would also show in those after it.
    auto const before = installed_tree();
    for (auto const& c : cases) {
        c.publish();
        // The http endpoint goes straight into UpdateSettings, past update_settings_from, which
        // would refuse it. That way the refusal is shown to come from the request itself.
        auto const steps = c.http_endpoint
                               ? make_updater(updater::UpdateSettings{server_.url("/plain/update.json"), key_})
                               : make_updater();
        auto const error = run_steps(*steps);
        EXPECT_TRUE(error.starts_with(c.error)) << c.what << ": " << error;
        EXPECT_EQ(installed_tree(), before) << c.what;
        EXPECT_TRUE(cached_files().empty()) << c.what;
    }
    // The http addresses in the endpoint, the redirects and the package URL all lead to this
    // server, so an empty list shows that none of them was contacted.
    EXPECT_EQ(server_.requests().size(), 0U);
}

} // namespace
} // namespace corvantile::test
