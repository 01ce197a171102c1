/*
 * Lets a test call the shell's commands by name while a real core downloads from the test server.
 * The constructor wraps the base fixture's core in a slot, builds a dispatcher over it and binds
 * that to a fake host; call() then sends JSON arguments through the host and returns its reply.
 * The destructor unbinds the dispatcher again.
 */
#pragma once

#include "apps/desktop/commands/dispatcher.hpp"
#include "apps/desktop/state.hpp"
#include "core/core_parts.hpp"
#include "tests/core/core_net_fixture.hpp"
#include "tests/desktop/fake_host.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::test {

// The shell's commands over a real core, with the test server to download from.
class CommandsNetFixture : public CoreNetFixture
{
protected:
    // `adjust_context` may change what the core is started with.
    explicit CommandsNetFixture(std::function<void(core::CoreContext&)> const& adjust_context = {})
        : CoreNetFixture(adjust_context)
    {
        auto const slot = std::make_shared<desktop::CoreSlot>(core());
        auto context = desktop::CommandContext{std::make_shared<desktop::AppState>(data_dir(), slot), host_};
        // The dispatcher's context holds the host, and the host is given the dispatcher, so the
        // two refer to each other until the destructor unbinds them.
        host_->bind_commands(std::make_shared<desktop::Dispatcher>(io_.get_executor(), std::move(context)));
    }

    ~CommandsNetFixture() override { host_->bind_commands(nullptr); }
    CommandsNetFixture(CommandsNetFixture const&) = delete;
    CommandsNetFixture& operator=(CommandsNetFixture const&) = delete;
    CommandsNetFixture(CommandsNetFixture&&) = delete;
    CommandsNetFixture& operator=(CommandsNetFixture&&) = delete;

    desktop::host::CommandReply call(std::string_view name, nlohmann::json const& args)
    {
        return host_->call(name, args.dump());
    }

    static nlohmann::json id_of(types::Download const& download) { return types::uuid_to_string(download.id); }

    // A download of `path` that is running slowly, with some bytes in its parts.
    types::Download running_download(std::string const& path, std::string const& data)
    {
        // Served slowly so that the download is still running when the wait for its first 64 KiB
        // ends. The returned record is the one from before resume: use its id, not its status or
        // byte counts.
        server_.serve(path, Resource::bytes(data).slow(SlowBytesPerSec));
        auto download = add_download(path);
        resume(download.id);
        wait_for_bytes(download.id, 64 * KiB);
        return download;
    }

    void add_queue(types::Queue queue)
    {
        // The coroutine takes the core and queue as parameters rather than captures, because
        // parameters are kept in its frame.
        run([](core::Core core, types::Queue added) -> boost::asio::awaitable<void> {
            co_await core::CoreParts::of(core).queue_manager->insert_queue(std::move(added));
        }(core(), std::move(queue)));
    }

    // Initialised before the constructor's body runs, which already needs it.
    std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

} // namespace corvantile::test
