#pragma once

// Host operations: what the page may ask of the program itself, by "host:<area>.<op>" names.
//
// MODEL
//   A table of named operations. Each entry reads its typed arguments from the call's JSON object with the
//   commands' argument reader (commands/arg_reader.hpp), so a bad argument fails with
//   "invalid args `{key}` for command `{operation}`: {reason}", and then runs its handler. A handler asks
//   HostServices, the file scope or the file worker and answers through the call's ReplyFn exactly once, with the
//   JSON text of a value or the host's error text; a dialog answers when the user has chosen. A name the table
//   does not hold is answered "Host operation {} is not allowed". Adding an operation is one add() line in
//   host_operation_table().
//
// RULES
//   Nothing here blocks the caller: file work goes to OperationContext::run_file_work, network work to
//   OperationContext::run_async.
//   A path picked in a dialog joins the file scope before the page hears of it.
//
// Thread safety: run() is called on the program's main thread; replies may come from any thread.

#include "apps/desktop/commands/arg_reader.hpp"
#include "apps/desktop/host/host.hpp"
#include "apps/desktop/program/operations/file_scope.hpp"
#include "apps/desktop/program/operations/host_services.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::updater {
class Updater;
} // namespace corvantile::updater

namespace corvantile::desktop::host {

// What the handlers work with; the program keeps it for the run.
struct OperationContext
{
    HostServices& services;
    FileScope& files;
    // Runs blocking file work off the caller's thread (the program's blocking pool); tests run it inline.
    std::function<void(std::function<void()>)> run_file_work;
    std::string home;
    // The self-update steps; none: every updater operation answers as a build without update settings.
    std::shared_ptr<updater::Updater> updater{};
    // Runs a coroutine on the core's worker threads, detached (tests: their own threads).
    std::function<void(boost::asio::awaitable<void>)> run_async{};
};

using OperationFn = std::function<void(OperationContext&, nlohmann::json const& args, ReplyFn reply)>;

struct HostOperation
{
    std::string name;
    OperationFn run;
};

class HostOperationTable
{
public:
    // `handler(context, args, reply)` gets the arguments read as `Args` (see ArgFields).
    template<class Args, class Handler>
    void add(std::string_view name, Handler handler)
    {
        entries_.push_back(HostOperation{std::string{name},
                                         [operation = std::string{name}, handler = std::move(handler)](
                                             OperationContext& context, nlohmann::json const& payload, ReplyFn reply) {
                                             auto args = read_args<Args>(operation, payload);
                                             if (!args) {
                                                 reply(failure_reply(std::move(args).error().text));
                                                 return;
                                             }
                                             handler(context, std::move(*args), std::move(reply));
                                         }});
    }

    [[nodiscard]] HostOperation const* find(std::string_view name) const noexcept;
    [[nodiscard]] std::vector<std::string> names() const;

    // Runs the operation `name` with its arguments (a JSON text; anything but an object counts as an object
    // without members).
    void run(OperationContext& context, std::string_view name, std::string_view args_json, ReplyFn reply) const;

private:
    std::vector<HostOperation> entries_;
};

struct HostFeatures
{
    bool devtools = false; // host:webview.toggle_devtools, in builds made for development
};

[[nodiscard]] HostOperationTable host_operation_table(HostFeatures features);

// The four self-update operations (updater_operations.cpp).
void add_updater_operations(HostOperationTable& table);

} // namespace corvantile::desktop::host
