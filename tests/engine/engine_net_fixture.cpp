/*
 * Sets up what the download engine's network tests share: two threads run io_, and the database is
 * opened and migrated on it before a test body starts. A test stores a row with add_download(),
 * builds the task from parts_for(), launches it with start() and collects the result with
 * finish(). What the task did is then read from the database through stored() and from the
 * broadcast through take_events(). parts_for() replaces control_, so a test that steers a running
 * task must keep that task's control before building another.
 */
#include "tests/engine/engine_net_fixture.hpp"

#include "core/engine/part_file.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/migrations.hpp"

#include <fstream>
#include <iterator>
#include <random>

namespace corvantile::test {

namespace asio = boost::asio;

namespace {

// Turns a creation error into an exception, so a caller gets a usable client or the test fails
// there. With nullopt, stall_timeout stays unset.
http::Client client_with(std::optional<std::chrono::milliseconds> stall)
{
    auto options = http::ClientOptions{};
    options.proxy = types::ProxySettings{.mode = "none"};
    options.connect_timeout = std::chrono::seconds(5);
    options.stall_timeout = stall;
    auto client = http::Client::create(std::move(options));
    if (!client) {
        throw std::runtime_error(client.error().message);
    }
    return std::move(*client);
}

} // namespace

EngineNetFixture::EngineNetFixture()
    : work_(asio::make_work_guard(io_))
    , blocking_(storage::blocking_threads_for({}))
    , client_(client_with(std::nullopt))
    , clock_(&runtime::system_clock())
{
    // The threads must be running before the first run() below, which blocks this thread until io_
    // has completed the work.
    for (auto i = 0; i < 2; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    persistence_ = run(storage::Persistence::open(sandbox_ / "data", blocking_)).value();
    run(storage::run_migrations(persistence_)).value();
}

EngineNetFixture::~EngineNetFixture()
{
    // stop() makes io_.run() return even with handlers still queued. Both threads must be joined
    // here, because destroying a joinable std::thread ends the process.
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
}

std::future<types::Result<void>> EngineNetFixture::start(engine::DownloadTask task)
{
    return asio::co_spawn(io_, engine::DownloadTask::run(std::move(task)), asio::use_future);
}

types::Result<void> EngineNetFixture::finish(std::future<types::Result<void>>& running, std::chrono::milliseconds limit)
{
    // After a timeout the task keeps running and the future stays valid. get() rethrows what the
    // task threw and uses the future up, so a second call on it is not allowed.
    if (running.wait_for(limit) != std::future_status::ready) {
        throw std::runtime_error("download task did not finish in time");
    }
    return running.get();
}

http::Client EngineNetFixture::make_client(std::optional<std::chrono::milliseconds> stall) const
{
    return client_with(stall);
}

types::Download EngineNetFixture::add_download(std::string const& path)
{
    auto download = types::new_download(server_.url(path), destination(), types::nil_uuid());
    // "/a/b.bin" gives "b.bin"; without a slash, npos + 1 wraps to 0 and the whole path is the
    // name.
    download.filename = path.substr(path.rfind('/') + 1);
    download.status = types::DownloadStatus::Queued;
    run(storage::save_download(persistence_, download)).value();
    return download;
}

types::Download EngineNetFixture::stored(types::Uuid const& id)
{
    auto download = run(storage::get_download(persistence_, id)).value();
    if (!download) {
        throw std::runtime_error("download not stored");
    }
    return std::move(*download);
}

engine::DownloadTaskParts EngineNetFixture::parts_for(types::Download download, std::uint32_t segments)
{
    control_ = std::make_shared<engine::DownloadControl>();
    auto done = std::uint64_t{0};
    for (auto const& segment : download.segments) {
        done += segment.downloaded;
    }
    // Segments with 300 and 200 bytes start the counter at 500; when their sum is 0, the
    // download's own count is used. This has to come before the move below.
    control_->byte_counter = done != 0 ? done : download.downloaded;
    return engine::DownloadTaskParts{
        .download = std::move(download),
        .scratch_dir = scratch(),
        .scratch_candidates = {scratch()},
        .credentials = std::nullopt,
        .client = client_,
        .rate_limiter = engine::RateLimiter::unlimited(*clock_),
        .persistence = persistence_,
        .event_tx = events_,
        .control = control_,
        .segment_count = segments,
        .max_retries = 0,
        .retry_delay_seconds = 0,
        .blocking = &blocking_,
        .clock = clock_,
    };
}

std::vector<types::CoreEvent> EngineNetFixture::take_events()
{
    auto events = std::vector<types::CoreEvent>{};
    while (auto received = receiver_.try_recv()) {
        // Received values that are not a CoreEvent are dropped without a sign to the caller.
        if (auto const* event = std::get_if<types::CoreEvent>(&*received)) {
            events.push_back(*event);
        }
    }
    return events;
}

std::vector<types::DownloadStatus> EngineNetFixture::statuses(std::vector<types::CoreEvent> const& events)
{
    auto result = std::vector<types::DownloadStatus>{};
    for (auto const& event : events) {
        if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event)) {
            result.push_back(changed->status);
        }
    }
    return result;
}

std::filesystem::path EngineNetFixture::part_path(types::Download const& download, std::uint32_t index) const
{
    return engine::part_file_path(scratch(), download.id, index);
}

} // namespace corvantile::test
