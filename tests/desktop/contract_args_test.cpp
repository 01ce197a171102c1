/*
 * Each JSON file in the to-backend folder is named after a command. The test looks that command up
 * in the default table, takes the argument type from its entry, and uses Readers to find the
 * read_and_check instance for that type, which reads the payload and passes the result to a
 * check_fields overload. A second pass over the table then asks for a file for every command, so
 * that the folder and the table must name the same commands.
 */
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_table.hpp"
#include "apps/desktop/commands/dispatcher.hpp"
#include "apps/desktop/commands/identifier.hpp"
#include "tests/desktop/contract_samples.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>

// The arguments of every command as the interface sends them (written by the interface's tests into its contract
// folder), read through the argument reader each command really uses. A file whose command the back end does not
// know fails, so a command the interface adds cannot go unread.

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using namespace desktop;
using contract::QueueIdText;

fs::path const ToBackend = fs::path{CV_UI_CONTRACT} / "to-backend";

void expect_identifier(std::string_view text)
{
    EXPECT_TRUE(read_identifier(text)) << "not an identifier: " << text;
}

// The values where the two sides are likeliest to disagree. Commands without a check of their own are only read.
template<class Args>
void check_fields(Args const& /*args*/)
{}

void check_fields(IdArgs const& args)
{
    expect_identifier(args.id);
}

void check_fields(AddDownloadArgs const& args)
{
    // The id is compared after reading, so the way its text is written does not matter.
    EXPECT_EQ(read_identifier(args.queue_id).value(), contract::uuid(QueueIdText));
    EXPECT_FALSE(args.category_id); // sent as null: the download has no category
    // ASSERT leaves only this function, and is used where the next line dereferences the value.
    ASSERT_TRUE(args.probed_info);
    EXPECT_TRUE(args.probed_info->size);
}

void check_fields(AddDownloadsBatchArgs const& args)
{
    EXPECT_EQ(read_identifier(args.queue_id).value(), contract::uuid(QueueIdText));
    ASSERT_TRUE(args.category_id);
    expect_identifier(*args.category_id);
    // The size is asserted before the elements are indexed. One element has probe data and the
    // other null, so both forms are read.
    ASSERT_EQ(args.downloads.size(), 2U);
    EXPECT_TRUE(args.downloads[0].probed_info);
    EXPECT_FALSE(args.downloads[1].probed_info); // sent as null
}

void check_fields(UpdateDownloadArgs const& args)
{
    expect_identifier(args.id);
    // A null speed limit is given, and removes the download's own limit: the queue's or none applies.
    ASSERT_TRUE(args.updates.speed_limit);
    EXPECT_FALSE(*args.updates.speed_limit);
    EXPECT_EQ(args.updates.queue_id, contract::uuid(QueueIdText));
    // Two optionals are nested here: the outer one says that the key was sent, the empty inner one
    // that its value was null. A key left out would leave the outer one empty, and the update
    // would not touch the category.
    ASSERT_TRUE(args.updates.category_id);
    EXPECT_FALSE(*args.updates.category_id);
}

void check_fields(DeleteDownloadArgs const& args)
{
    expect_identifier(args.id);
}

void check_fields(CreateQueueArgs const& args)
{
    EXPECT_EQ(args.options.post_action, types::PostAction::run_command("notify-send done"));
    ASSERT_TRUE(args.options.schedule);
    EXPECT_TRUE(args.options.schedule->enabled);
    // Comparing the optional directly also fails when it is empty, so no separate check is needed.
    EXPECT_EQ(args.options.speed_limit, 1048576U);
}

void check_fields(UpdateQueueArgs const& args)
{
    EXPECT_EQ(read_identifier(args.id).value(), contract::uuid(QueueIdText));
    EXPECT_EQ(args.options.post_action, (types::PostAction{types::PostActionKind::Shutdown, {}}));
    EXPECT_EQ(args.options.max_concurrent, 3U);
    EXPECT_FALSE(args.options.name); // not sent: unchanged
}

void check_fields(CredentialArgs const& args)
{
    EXPECT_FALSE(args.credential.username.empty());
    EXPECT_FALSE(args.credential.password.empty());
}

void check_fields(MoveDownloadFileArgs const& args)
{
    expect_identifier(args.id);
}

void check_fields(ExecutePostActionArgs const& args)
{
    // The action stays plain text at this stage; run_command is the action that comes with a
    // command, so that must be present too.
    EXPECT_EQ(args.action, "run_command");
    EXPECT_TRUE(args.command);
}

// The overloads of check_fields must be declared above this template. The argument structs belong
// to another namespace, so an overload added below would not be found, and the general one, which
// checks nothing, would be taken without any message.
template<class Args>
void read_and_check(std::string_view command, nlohmann::json const& payload)
{
    if constexpr (std::is_same_v<Args, NoArgs>) {
        // The payload itself must be exactly {}: null or a stray key fails here, whatever the
        // reader accepts.
        EXPECT_EQ(payload, nlohmann::json::object()) << command << " takes no arguments";
    }
    auto const args = read_args<Args>(command, payload);
    // A failed read ends this function but not the caller's loop, so the remaining files are still
    // read.
    ASSERT_TRUE(args) << args.error().text;
    check_fields(*args);
}

using Reader = void (*)(std::string_view command, nlohmann::json const& payload);

// Makes one map entry for each type in the list, from its type_index to the read_and_check
// instance for it. readers_of<NoArgs, IdArgs>() would give two entries. This turns the type known
// only at run time from the table back into a template argument.
template<class... Args>
std::map<std::type_index, Reader> readers_of()
{
    return {{std::type_index{typeid(Args)}, &read_and_check<Args>}...};
}

// Every argument struct of the command table; the table says which one a command reads.
std::map<std::type_index, Reader> const Readers = readers_of<NoArgs,
                                                             IdArgs,
                                                             PathArgs,
                                                             AddDownloadArgs,
                                                             AddDownloadsBatchArgs,
                                                             StartMediaDownloadArgs,
                                                             ProbeLinksArgs,
                                                             UpdateDownloadArgs,
                                                             DeleteDownloadArgs,
                                                             CreateQueueArgs,
                                                             UpdateQueueArgs,
                                                             UpdateSettingsArgs,
                                                             CredentialArgs,
                                                             ImportDataArgs,
                                                             MoveDownloadFileArgs,
                                                             ExecutePostActionArgs,
                                                             ShowAddDownloadPopupArgs>();

// A file that cannot be opened, is empty or is not valid JSON makes parse throw, which fails the
// test.
nlohmann::json read_json(fs::path const& path)
{
    auto stream = std::ifstream{path};
    return nlohmann::json::parse(stream);
}

TEST(ContractArgs, EveryCommandTheInterfaceSendsIsReadByItsCommandsReader)
{
    auto const table = Dispatcher::default_table();
    auto covered = std::set<std::string>{};
    for (auto const& file : fs::directory_iterator{ToBackend}) {
        auto const& path = file.path();
        if (path.extension() != ".json") {
            continue;
        }
        // The file name without its extension is the command: add_download.json gives
        // add_download.
        auto const command = path.stem().string();
        SCOPED_TRACE(path.string());
        auto const* const entry = table->find(command);
        if (entry == nullptr) {
            ADD_FAILURE() << "the interface sends " << command << ", which is no command of the back end";
            // An unknown command is recorded as a failure and the loop goes on, so one run reports
            // all of them.
            continue;
        }
        auto const reader = Readers.find(entry->args_type);
        // This one stops the test: the table uses a struct that Readers lacks, and the iterator
        // must not be dereferenced. A new argument struct has to be added to that list.
        ASSERT_NE(reader, Readers.end()) << command << " reads an argument struct missing from this test";
        reader->second(entry->name, read_json(path));
        // A command counts as covered once its file was handed to a reader, even if reading
        // failed, so one bad file is not reported a second time as missing.
        covered.insert(command);
    }
    // The opposite direction: a command in the table without a file fails, so a new command needs
    // a sample from the interface.
    for (auto const& entry : table->entries()) {
        EXPECT_TRUE(covered.contains(std::string{entry.name}))
            << "no arguments of " << entry.name << " in " << ToBackend;
    }
}

} // namespace
} // namespace corvantile::test
