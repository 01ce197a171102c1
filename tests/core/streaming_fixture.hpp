#pragma once

#include "core/core.hpp"
#include "core/streaming/streaming_job.hpp"

#include "tests/core/core_net_fixture.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {

// A started core whose download folder setting is dest/, with the test server to stream from. Every streaming
// download a test starts is cancelled and waited for at the end.
class StreamingFixture : public CoreNetFixture
{
public:
    // A finished media playlist naming the given segment URLs.
    [[nodiscard]] static Resource playlist_of(std::vector<std::string> const& segment_urls);

protected:
    explicit StreamingFixture(std::function<void(core::CoreContext&)> const& adjust_context = {});
    ~StreamingFixture() override;
    StreamingFixture(StreamingFixture const&) = delete;
    StreamingFixture& operator=(StreamingFixture const&) = delete;
    StreamingFixture(StreamingFixture&&) = delete;
    StreamingFixture& operator=(StreamingFixture&&) = delete;

    // Serves every file under `folder` at `prefix` followed by its path relative to the folder.
    void serve_folder(std::filesystem::path const& folder, std::string const& prefix);
    // Serves a media playlist at "{prefix}/index.m3u8" naming `count` segments "{prefix}/s{i}.ts" of distinct
    // random bytes; gives the segments' bodies in order.
    std::vector<std::string> serve_playlist(std::string const& prefix, std::size_t count, std::size_t bytes);
    // Serves a media playlist at `path` naming the given segment URLs.
    void serve_playlist_of(std::string const& path, std::vector<std::string> const& segment_urls);

    types::Result<types::Download> start(core::MediaStartRequest request);
    types::Download start(std::string const& path, bool start_now = true);
    // Waits until no job of the download is registered.
    void wait_for_job_end(types::Uuid const& id);
    [[nodiscard]] bool job_registered(types::Uuid const& id);
    [[nodiscard]] std::filesystem::path segment_dir(types::Uuid const& id) const;
    // The events about `id` (any kind) received so far.
    [[nodiscard]] std::vector<types::CoreEvent> events_of(types::Uuid const& id);

private:
    std::vector<types::Uuid> streams_;
};

// Without ffmpeg on the search path, so that the transport stream is the finished file.
class StreamingWithoutConverter : public StreamingFixture
{
protected:
    StreamingWithoutConverter()
        : StreamingFixture([this](core::CoreContext& context) {
            context.program_search_path = (sandbox_ / "no-programs").string(); // a folder that does not exist
        })
    {}
};

// Whether `event` concerns download `id`.
[[nodiscard]] bool concerns(types::CoreEvent const& event, types::Uuid const& id);

} // namespace corvantile::test
