/*
 * Runs downloads over TLS from a server in the test itself, with a password in each link, and
 * searches the captured trace log for that password. The fixture's constructor adds the test CA to
 * the client's options, and its helpers build the links and add them through the command
 * interface. The test captures the log and sets up the server's answers before it adds a link,
 * waits until both downloads have ended, and only then reads the lines. It also looks for lines
 * that the covered steps write, so that a log that missed them cannot pass.
 */
#include "tests/desktop/commands_net_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_certificates.hpp"
#include "types/download_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace corvantile::test {
namespace {

using types::DownloadStatus;

// Holds only characters that a URL takes unescaped, so the link carries it exactly as the search
// at the end spells it.
auto constexpr Password = std::string_view{"s3cr3t-pw"};

// Links that carry a login in their user-info, served over TLS by a server that asks for that login.
class LinkPasswordNet : public CommandsNetFixture
{
protected:
    LinkPasswordNet()
        : CommandsNetFixture([](core::CoreContext& context) {
            // The capture copies the hook set so far before the assignment replaces it. Without
            // that copy, the adjustments made earlier would be lost.
            context.adjust_client_options = [adjust = context.adjust_client_options](http::ClientOptions& options) {
                adjust(options);
                options.extra_ca_file = shared_test_ca_file();
            };
        })
    {}

    [[nodiscard]] std::string link_to(std::string_view path) const
    {
        // The path follows the port directly, so it must begin with a slash.
        return fmt::format("https://user:{}@127.0.0.1:{}{}", Password, tls_.port(), path);
    }

    types::Download add_link(std::string_view path)
    {
        auto const reply = call("add_download", {{"url", link_to(path)},
                                                 {"destination", destination().string()},
                                                 {"queue_id", types::uuid_to_string(types::nil_uuid())}});
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a download.
        EXPECT_TRUE(reply.ok) << reply.text;
        auto download = types::download_from_value(nlohmann::json::parse(reply.text)).value();
        added_.push_back(download.id);
        return download;
    }

    HttpTestServer tls_{HttpTestServer::Options{.https = true}};
};

// The log of downloads whose links hold a password, through the link probe, a redirect, the one-byte probe of a
// server that gives no size to HEAD, a failed segment that is retried, and a download that fails, never shows it.
TEST_F(LinkPasswordNet, NoLogLineShowsThePasswordOfALink)
{
    // The capture is declared before the scope, so the scope ends first and the default log no
    // longer points to the capture's pipeline when that goes away.
    auto capture = LogCapture{"trace"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto settings = run(core().get_settings());
    // Two segments make the client send ranges beyond the one-byte probe, the retries let the
    // segment refused below succeed later, and the zero delay keeps the test from waiting for
    // them.
    settings.default_segments = 2;
    settings.max_retries = 2;
    settings.retry_delay_seconds = 0;
    ASSERT_TRUE(run(core().update_settings(settings)));

    auto const data = random_bytes(FileBytes, 17);
    // The new location names no login, yet its resource asks for one: the download completes only
    // if the client keeps the link's login across the redirect.
    tls_.serve("/moved", Resource::redirect("/file.bin"));
    tls_.serve("/file.bin", Resource::bytes(data).head_without_length().require_basic_auth("user", Password.data()));
    auto const failed_once = std::make_shared<std::atomic<bool>>(false);
    tls_.on_request("/file.bin", [failed_once](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        auto const range = request.header("Range");
        // The probe asks for bytes=0-0 and is let through, so the error hits a segment. The
        // exchange comes last, so only a matching request sets the flag, and as it returns the old
        // value, just one request gets the 500 even if two segments arrive together.
        if (request.method == "GET" && range && *range != "bytes=0-0" && !failed_once->exchange(true)) {
            return Resource::status(500);
        }
        return std::nullopt;
    });
    tls_.serve("/gone", Resource::status(404));

    auto const fetched = add_link("/moved");
    auto const failed = add_link("/gone");
    ASSERT_TRUE(wait_for_status(fetched.id, DownloadStatus::Completed));
    ASSERT_TRUE(wait_for_status(failed.id, DownloadStatus::Failed));
    // The lines are read once, below, so both downloads must have ended by then, not just shown
    // their final status.
    wait_until_ended(fetched.id);
    wait_until_ended(failed.id);

    // Compared inside EXPECT_TRUE, so that a mismatch does not print the whole file.
    EXPECT_TRUE(read_file(target(fetched)) == data);
    EXPECT_TRUE(failed_once->load()) << "a segment was retried";
    auto const lines = capture.lines();
    auto const saw = [&lines](std::string_view text) {
        return std::any_of(lines.begin(), lines.end(),
                           [text](std::string const& line) { return line.find(text) != std::string::npos; });
    };
    // The host follows the scheme directly in this text, so it matches only a link logged without
    // its user-info. It stops before the port, which is known only at run time.
    EXPECT_TRUE(saw("trying partial GET on https://127.0.0.1:")) << "the one-byte probe names its link";
    EXPECT_TRUE(saw("Will retry"));
    EXPECT_TRUE(saw("Download failed"));
    for (auto const& line : lines) {
        EXPECT_EQ(line.find(Password), std::string::npos) << line;
    }
}

} // namespace
} // namespace corvantile::test
