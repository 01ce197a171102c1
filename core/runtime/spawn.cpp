/*
 * Launches coroutines that nobody joins; their completion handler passes the escaped exception, if
 * there is one, on for logging.
 */
#include "core/runtime/spawn.hpp"

#include "core/log/log.hpp"
#include "core/runtime/join_error.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include <exception>

namespace corvantile::runtime {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::runtime"};

} // namespace

void spawn_detached(boost::asio::any_io_executor const& executor,
                    boost::asio::awaitable<void> task,
                    std::string_view what)
{
    // The handler keeps only a view of `what`, so the characters behind it must outlive the task,
    // as a literal's do.
    boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task),
                          [what](std::exception_ptr const& error) { log_task_failure(error, what); });
}

void log_task_failure(std::exception_ptr const& error, std::string_view what)
{
    // Null means the task returned normally; it has to stop here because error_of() rethrows its
    // argument.
    if (!error) {
        return;
    }
    if (auto const ended = error_of(error); !ended.is_cancelled()) {
        CV_LOG_ERROR(LogTarget, "Background task '{}' failed: {}", what, ended.text());
    }
}

} // namespace corvantile::runtime
