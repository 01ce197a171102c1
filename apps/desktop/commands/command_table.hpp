#pragma once

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/arg_reader.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace corvantile::desktop {

// The kind of JSON a command answers with on success.
enum class ResultKind
{
    Null,
    Boolean,
    Text,
    Download,
    DownloadList,
    ProbeResultList,
    Queue,
    QueueList,
    QueueScheduleList,
    Settings,
    SiteCredential,
    SiteCredentialList,
    BrowserServerStatus,
    StartNotice,
    AlwaysFails,
};

// "null", "boolean", "text", "Download", "array of Download", ... as docs/commands.md writes them.
[[nodiscard]] std::string_view result_kind_name(ResultKind kind) noexcept;

// What the shell supplies to a command besides its JSON arguments.
enum class Supplied
{
    Nothing,
    State,
    AppAndState,
    App,
    BrowserServer,
};

template<class Args>
using CommandBody = std::function<boost::asio::awaitable<CommandResult<Answer>>(CommandContext const&, Args)>;

// One command: its name, what it takes and answers, and how a call runs.
struct CommandEntry
{
    std::string_view name;
    Supplied supplied = Supplied::Nothing;
    std::vector<ArgInfo> args; // in decoding order
    ResultKind result = ResultKind::Null;
    std::type_index args_type;
    // Calls take effect in the order they were sent: each starts once the one sent before it has answered.
    bool in_turn = false;
    // Reads the arguments from the payload, then runs the body.
    std::function<boost::asio::awaitable<CommandResult<Answer>>(CommandContext const&, nlohmann::json const&)> run;
};

namespace detail {

template<class Args>
boost::asio::awaitable<CommandResult<Answer>>
run_command(std::string_view name, CommandBody<Args> body, CommandContext const& context, nlohmann::json const& payload)
{
    auto args = read_args<Args>(name, payload);
    if (!args) {
        co_return std::move(args).error();
    }
    co_return co_await body(context, std::move(*args));
}

} // namespace detail

// CommandTable: every command the page can call, by name.
//
// The table is built once (command_table()) and then only read; each command's argument struct fixes its keys
// and kinds (command_args.hpp). A body is a coroutine taking the context and the decoded arguments.
//
// Thread safety: building is single-threaded; a built table may be read from any thread.
class CommandTable
{
public:
    template<class Args>
    void add(std::string_view name, Supplied supplied, ResultKind result, CommandBody<Args> body)
    {
        if (find(name) != nullptr) {
            throw std::logic_error("command listed twice");
        }
        auto entry = CommandEntry{name, supplied, arg_infos<Args>(), result, typeid(Args), false, {}};
        entries_.push_back(std::move(entry));
        set_body<Args>(name, std::move(body));
    }

    // Replaces the body of a listed command; its argument struct must be `Args`.
    template<class Args>
    void set_body(std::string_view name, CommandBody<Args> body)
    {
        auto* entry = find_mutable(name);
        if (entry == nullptr || entry->args_type != typeid(Args) || !body) {
            throw std::logic_error("no such command with these arguments, or no body");
        }
        entry->run = [name = entry->name, body = std::move(body)](CommandContext const& context,
                                                                  nlohmann::json const& payload) {
            return detail::run_command<Args>(name, body, context, payload);
        };
    }

    // Makes a listed command's calls run in turn (CommandEntry::in_turn).
    void run_in_turn(std::string_view name);

    // The command with exactly this name (bytes compared in full), or nullptr.
    [[nodiscard]] CommandEntry const* find(std::string_view name) const noexcept;
    [[nodiscard]] std::vector<CommandEntry> const& entries() const noexcept { return entries_; }

private:
    CommandEntry* find_mutable(std::string_view name) noexcept;

    std::vector<CommandEntry> entries_;
};

// The 37 commands of the user interface, each with its body.
[[nodiscard]] CommandTable command_table();

} // namespace corvantile::desktop
