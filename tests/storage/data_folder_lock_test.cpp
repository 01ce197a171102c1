#include "core/storage/data_folder_lock.hpp"
#include "core/storage/persistence.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace corvantile::test {
namespace {

using storage::DataFolderLock;

TEST(DataFolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    auto const sandbox = Sandbox{};
    auto first = std::optional<DataFolderLock>{DataFolderLock::acquire(sandbox.path()).value()};

    auto const second = DataFolderLock::acquire(sandbox.path());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is<types::CoreError::Io>());
    EXPECT_EQ(types::to_string(second.error()), "IO error: data folder " + sandbox.path().string() +
                                                    " is in use by another Corvantile Downloader (process " +
                                                    std::to_string(::getpid()) + ")");

    first.reset();
    EXPECT_TRUE(DataFolderLock::acquire(sandbox.path()));
}

TEST(DataFolderLock, AnotherProcessIsRefusedToo)
{
    auto const sandbox = Sandbox{};
    auto const held = DataFolderLock::acquire(sandbox.path()).value();

    auto const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(DataFolderLock::acquire(sandbox.path()) ? 0 : 3);
    }
    auto status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

class DataFolderLockOfTheDatabase : public DatabaseTest
{};

TEST_F(DataFolderLockOfTheDatabase, TheDatabaseHoldsTheLockWhileAnyCopyOfItsHandleLives)
{
    auto persistence = std::optional<storage::Persistence>{open_database()};
    auto copy = std::optional<storage::Persistence>{*persistence};
    persistence.reset();

    auto const second = run(storage::Persistence::open(data_folder(), blocking_));
    ASSERT_FALSE(second);
    EXPECT_TRUE(types::to_string(second.error()).find("is in use by another Corvantile Downloader") !=
                std::string::npos)
        << types::to_string(second.error());

    copy.reset();
    EXPECT_TRUE(run(storage::Persistence::open(data_folder(), blocking_)));
}

TEST_F(DataFolderLockOfTheDatabase, ALockTheCallerHoldsIsUsedInsteadOfASecondOne)
{
    std::filesystem::create_directories(data_folder());
    auto lock = std::make_shared<DataFolderLock const>(DataFolderLock::acquire(data_folder()).value());

    auto options = storage::PersistenceOptions{};
    options.folder_lock = lock;
    auto const persistence = open_database(options);
    lock.reset();

    EXPECT_FALSE(DataFolderLock::acquire(data_folder())); // still held through the handle
}

} // namespace
} // namespace corvantile::test
