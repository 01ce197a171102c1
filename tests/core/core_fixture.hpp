/*
 * Lets a test start real cores on a data folder in a sandbox, with the event loop run from the
 * test thread. init() builds a fresh context from the fixture's members and runs core_init to its
 * result, so repeated calls start further cores on the same folder, secrets and thread pool. The
 * context points back into the fixture, so a core made from it must not outlive the fixture.
 */
#pragma once

#include "core/core.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/secret_store.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <map>
#include <mutex>

namespace corvantile::test {

// A secret store in memory: it always answers.
class MemorySecretStore final : public storage::SecretStore
{
public:
    [[nodiscard]] storage::SecretLookup lookup(std::string_view purpose) override
    {
        std::lock_guard lock(mutex_);
        auto const found = secrets_.find(std::string{purpose});
        if (found == secrets_.end()) {
            return {storage::SecretLookupStatus::Missing, {}};
        }
        return {storage::SecretLookupStatus::Found, found->second};
    }
    // The unnamed second argument is ignored; storing again for the same purpose replaces the
    // secret.
    [[nodiscard]] bool store(std::string_view purpose, std::string_view, std::string_view secret) override
    {
        std::lock_guard lock(mutex_);
        secrets_[std::string{purpose}] = std::string{secret};
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

// A data folder in a sandbox and what core_init needs to run on it, driven by the test thread.
class CoreFixture : public ::testing::Test
{
protected:
    boost::asio::io_context io;
    runtime::BlockingPool blocking{storage::blocking_threads_for(storage::PoolLimits{})};
    Sandbox sandbox;
    // Must stay below sandbox: members are initialised in the order of declaration.
    std::filesystem::path data_dir = sandbox / "data";
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::optional<std::uint64_t> free_bytes{}; // what the free-space query answers

    [[nodiscard]] core::CoreContext context()
    {
        auto result = core::CoreContext{};
        result.executor = io.get_executor();
        result.blocking_pool = &blocking;
        result.clock = &runtime::system_clock();
        // Captures the fixture and not the value, so a test can change free_bytes after init() and
        // the next query answers with the new figure.
        result.free_space = [this](std::filesystem::path const&) { return free_bytes; };
        result.secret_store = secrets;
        return result;
    }

    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        return run_async(io, std::move(task));
    }

    types::Result<core::Core> init() { return run(core::core_init(data_dir, context())); }
};

} // namespace corvantile::test
