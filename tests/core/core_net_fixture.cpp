/*
 * Runs a core on two worker threads while the test thread drives it from outside and inspects the
 * results. The constructor starts the workers before the core, since run() hands its task to them
 * and waits; the destructor undoes this in the opposite order, after stopping the downloads that
 * add_download noted. Tests learn what happened in three ways: stored rows, the sizes of part
 * files on disk, and core events, which gather in the receiver until events() drains them.
 */
#include "tests/core/core_net_fixture.hpp"

#include "core/core_parts.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/engine/part_file.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/support/test_certificates.hpp"
#include "tests/support/wait_for.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace corvantile::test {

namespace asio = boost::asio;

CoreNetFixture::CoreNetFixture(std::function<void(core::CoreContext&)> const& adjust_context)
    : work_(asio::make_work_guard(io_))
    , blocking_(storage::blocking_threads_for({}))
{
    // The work guard keeps run() from returning while there is nothing to do yet.
    for (auto i = 0; i < 2; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    auto context = core::CoreContext{};
    context.executor = io_.get_executor();
    context.blocking_pool = &blocking_;
    context.clock = &runtime::system_clock();
    context.free_space = [](std::filesystem::path const&) { return std::optional<std::uint64_t>{}; };
    context.secret_store = secrets_;
    context.adjust_client_options = [](http::ClientOptions& options) {
        options.proxy = types::ProxySettings{.mode = "none"};
        options.connect_timeout = std::chrono::seconds(5);
    };
    context.on_end_mark = [this](types::Uuid id, core::EndMark mark) { return on_end_mark(id, mark); };
    if (adjust_context) {
        // Comes after the defaults, so an adjustment can replace any of them or, as trust_test_ca
        // does, wrap one.
        adjust_context(context);
    }
    core_ = run(core::core_init(data_dir(), std::move(context))).value();
    // Subscribed before the test body runs, so events() covers what the test itself sets off.
    receiver_.emplace(core::CoreParts::of(*core_).event_tx.subscribe());
}

void CoreNetFixture::trust_test_ca(core::CoreContext& context)
{
    // The earlier adjustment is moved into the new lambda before the assignment replaces it. It
    // still runs first, so its proxy and timeout settings are kept and the CA file is added on
    // top.
    context.adjust_client_options = [adjust = std::move(context.adjust_client_options)](http::ClientOptions& options) {
        if (adjust) {
            adjust(options);
        }
        options.extra_ca_file = shared_test_ca_file();
    };
}

CoreNetFixture::~CoreNetFixture()
{
    // Runs that reach their end mark from now on go straight through and can't wait on a hook
    // belonging to a finished test.
    set_end_mark_hook({});
    try {
        // First, so no queue rule starts a download while the ones below are stopped.
        run(core_->stop_tasks());
        // A test that failed half-way may leave a download running: stop it before the runtime goes.
        for (auto const& id : added_) {
            // The result doesn't matter here: wait_until_ended below is what makes sure that the
            // run is over.
            [[maybe_unused]] auto const cancelled =
                run(core::CoreParts::of(*core_).manager->cancel_active_download(id));
            wait_until_ended(id);
        }
    } catch (std::exception const& error) {
        // An exception leaving a destructor would end the whole test program, so it is turned into
        // a test failure.
        ADD_FAILURE() << "a download did not stop: " << error.what();
    }
    // The core goes while the workers still run. Only then are the guard dropped and the loop
    // stopped, and the threads must be joined before their destructors run, as destroying a
    // joinable std::thread terminates the program.
    receiver_.reset();
    core_.reset();
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
}

types::Download CoreNetFixture::add_download(std::string const& path,
                                             types::Uuid queue_id,
                                             types::DownloadStatus status,
                                             std::optional<types::UtcTime> created_at)
{
    auto download = types::new_download(server_.url(path), destination(), queue_id);
    // "/files/a.zip" gives "a.zip". Without a slash rfind returns npos, npos + 1 wraps round to 0,
    // and the whole path becomes the name.
    download.filename = path.substr(path.rfind('/') + 1);
    download.status = status;
    download.created_at = created_at.value_or(download.created_at);
    run(storage::save_download(core::CoreParts::of(*core_).persistence, download)).value();
    added_.push_back(download.id);
    return download;
}

types::Download CoreNetFixture::stored(types::Uuid const& id)
{
    auto download = run(storage::get_download(core::CoreParts::of(*core_).persistence, id)).value();
    // A failed query has already thrown in value(); this is the other case, a query that worked
    // but found no row.
    if (!download) {
        throw std::runtime_error("download not stored");
    }
    return std::move(*download);
}

void CoreNetFixture::resume(types::Uuid const& id)
{
    run(core_->resume_download(id)).value();
}

void CoreNetFixture::wait_until_ended(types::Uuid const& id)
{
    run(core::CoreParts::of(*core_).manager->wait_for_run_end(id));
}

void CoreNetFixture::wait_for_bytes(types::Uuid const& id, std::uint64_t bytes)
{
    EXPECT_TRUE(wait_for([&] { return bytes_in_parts(id) >= bytes; }, std::chrono::seconds(20)))
        << bytes_in_parts(id) << " bytes after 20 s";
}

std::vector<types::CoreEvent> CoreNetFixture::events()
{
    // Drained events are added to received_, so each call returns the whole history and not just
    // the news. Neither member is locked: call this from the test thread only.
    while (auto received = receiver_->try_recv()) {
        if (auto* event = std::get_if<types::CoreEvent>(&*received)) {
            received_.push_back(std::move(*event));
        } else {
            ADD_FAILURE() << "the test receiver lagged behind";
        }
    }
    return received_;
}

std::vector<types::DownloadStatus> CoreNetFixture::statuses(types::Uuid const& id)
{
    auto found = std::vector<types::DownloadStatus>{};
    for (auto const& event : events()) {
        if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
            changed && changed->id == id) {
            found.push_back(changed->status);
        }
    }
    return found;
}

// Looks through the whole history at each try, so a status announced before the call counts as
// well.
bool CoreNetFixture::wait_for_status(types::Uuid const& id,
                                     types::DownloadStatus status,
                                     std::chrono::milliseconds deadline)
{
    return wait_for(
        [&] {
            auto const seen = statuses(id);
            return std::find(seen.begin(), seen.end(), status) != seen.end();
        },
        deadline);
}

std::uint64_t CoreNetFixture::bytes_in_parts(types::Uuid const& id) const
{
    auto total = std::uint64_t{0};
    auto const scratch = data_dir() / core::AppDataScratchFolder;
    // Tries a fixed range of indices and goes on past gaps: parts 0 and 2 with 100 and 50 bytes
    // give 150.
    for (auto index = std::uint32_t{0}; index < 64; ++index) {
        std::error_code error;
        auto const size = std::filesystem::file_size(engine::part_file_path(scratch, id, index), error);
        // On an error file_size returns the largest possible value, which must not get into the
        // sum.
        total += error ? 0 : size;
    }
    return total;
}

std::size_t CoreNetFixture::lines_containing(std::string_view text) const
{
    auto const lines = capture_.lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [text](std::string const& line) { return line.find(text) != std::string::npos; }));
}

void CoreNetFixture::set_end_mark_hook(core::EndMarkHook hook)
{
    std::lock_guard const lock(hook_mutex_);
    hook_ = std::move(hook);
}

asio::awaitable<void> CoreNetFixture::on_end_mark(types::Uuid id, core::EndMark mark)
{
    auto hook = core::EndMarkHook{};
    {
        std::lock_guard const lock(hook_mutex_);
        // Copied so that the lock is released before the co_await. A coroutine may resume on the
        // other worker, and a std::mutex has to be unlocked by the thread that locked it;
        // set_end_mark_hook would also block for as long as the hook waits.
        hook = hook_;
    }
    if (hook) {
        co_await hook(id, mark);
    }
}

} // namespace corvantile::test
