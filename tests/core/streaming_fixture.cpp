/*
 * Builds a core that streams from the test server into dest/, and gives tests the means to publish
 * playlists, start downloads and look at their jobs and events. Both forms of start() end in the
 * one that notes the new id in streams_, and the destructor walks that list to cancel each
 * download and wait for its job. Job queries go to the core's streaming_jobs registry, while
 * events_of() filters the received events through concerns().
 */
#include "tests/core/streaming_fixture.hpp"

#include "core/core_parts.hpp"
#include "core/media/segment_folder.hpp"

#include <fmt/format.h>

namespace corvantile::test {

StreamingFixture::StreamingFixture(std::function<void(core::CoreContext&)> const& adjust_context)
    : CoreNetFixture(adjust_context)
{
    // The settings are read, changed in one field and written back whole, so the other settings
    // keep their values.
    auto settings = run(core().get_settings());
    settings.default_download_path = destination();
    run(core().update_settings(settings)).value();
}

StreamingFixture::~StreamingFixture()
{
    // An exception leaving a destructor would terminate the whole test program, so it is turned
    // into a failure of the current test instead.
    try {
        for (auto const& id : streams_) {
            // The answer is ignored because the test may have ended this download itself; the wait
            // below is needed either way.
            [[maybe_unused]] auto const cancelled = run(core().cancel_download(id));
            wait_for_job_end(id);
        }
    } catch (std::exception const& error) {
        ADD_FAILURE() << "a streaming job did not stop: " << error.what();
    }
}

void StreamingFixture::serve_folder(std::filesystem::path const& folder, std::string const& prefix)
{
    for (auto const& entry : std::filesystem::recursive_directory_iterator{folder}) {
        // The recursive walk also yields the folders themselves, which have no body to serve.
        if (entry.is_regular_file()) {
            // generic_string() gives forward slashes, as a URL path needs: with prefix "/show",
            // the file stream_1/seg_3.ts is served at "/show/stream_1/seg_3.ts".
            server_.serve(prefix + "/" + std::filesystem::relative(entry.path(), folder).generic_string(),
                          Resource::file(entry.path()));
        }
    }
}

std::vector<std::string>
StreamingFixture::serve_playlist(std::string const& prefix, std::size_t count, std::size_t bytes)
{
    auto bodies = std::vector<std::string>{};
    auto urls = std::vector<std::string>{};
    for (auto index = std::size_t{0}; index < count; ++index) {
        auto const path = fmt::format("{}/s{}.ts", prefix, index);
        // The second argument is 1 for s0, 2 for s1 and so on, giving each segment its own
        // content, so a comparison notices segments joined in the wrong order.
        bodies.push_back(random_bytes(bytes, static_cast<std::uint32_t>(index + 1)));
        server_.serve(path, Resource::bytes(bodies.back(), "video/mp2t"));
        urls.push_back(server_.url(path));
    }
    serve_playlist_of(prefix + "/index.m3u8", urls);
    return bodies;
}

void StreamingFixture::serve_playlist_of(std::string const& path, std::vector<std::string> const& segment_urls)
{
    server_.serve(path, playlist_of(segment_urls));
}

Resource StreamingFixture::playlist_of(std::vector<std::string> const& segment_urls)
{
    auto text = std::string{"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"};
    for (auto const& url : segment_urls) {
        text += "#EXTINF:1.0,\n" + url + "\n";
    }
    // The end marker tells the reader that the list is complete, so it need not load the playlist
    // again to look for more segments.
    text += "#EXT-X-ENDLIST\n";
    return Resource::bytes(text, "application/vnd.apple.mpegurl");
}

types::Result<types::Download> StreamingFixture::start(core::MediaStartRequest request)
{
    auto started = run(core().start_media_download(std::move(request)));
    if (started) {
        // Only a successful start has an id to remember; a refused one leaves nothing to cancel.
        streams_.push_back(started->id);
    }
    return started;
}

types::Download StreamingFixture::start(std::string const& path, bool start_now)
{
    auto request = core::MediaStartRequest{.master_url = server_.url(path)};
    request.start_now = start_now;
    return start(std::move(request)).value();
}

void StreamingFixture::wait_for_job_end(types::Uuid const& id)
{
    run(core::CoreParts::of(core()).streaming_jobs->wait_for_end(id));
}

bool StreamingFixture::job_registered(types::Uuid const& id)
{
    return run(core::CoreParts::of(core()).streaming_jobs->contains(id));
}

std::filesystem::path StreamingFixture::segment_dir(types::Uuid const& id) const
{
    // The file name is arbitrary: the folder depends on the directory and the id, not on what the
    // download is called.
    return media::SegmentFolder::folder_for(destination() / "any.ts", id);
}

std::vector<types::CoreEvent> StreamingFixture::events_of(types::Uuid const& id)
{
    auto found = std::vector<types::CoreEvent>{};
    for (auto const& event : events()) {
        if (concerns(event, id)) {
            found.push_back(event);
        }
    }
    return found;
}

bool concerns(types::CoreEvent const& event, types::Uuid const& id)
{
    return std::visit(
        [&id](auto const& value) {
            using Event = std::decay_t<decltype(value)>;
            // The first matching branch decides. Events that carry a whole record are compared by
            // the record's id, then those with an id of their own, then those with a download_id;
            // an event with none of these concerns no download. The decay above is needed because
            // decltype(value) is a const reference, which would equal neither event type.
            if constexpr (std::is_same_v<Event, types::event::DownloadAdded> ||
                          std::is_same_v<Event, types::event::DownloadUpdated>) {
                return value.download.id == id;
            } else if constexpr (requires { value.id; }) {
                return value.id == id;
            } else if constexpr (requires { value.download_id; }) {
                return value.download_id == id;
            } else {
                return false;
            }
        },
        event);
}

} // namespace corvantile::test
