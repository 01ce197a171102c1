/*
 * Looks up host operations by name in a linear scan and runs the one that matches; run answers an
 * unknown name itself with a failure reply, and otherwise hands `reply` on to the operation.
 */
#include "apps/desktop/program/operations/operation_table.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace corvantile::desktop::host {

// The pointer leads into entries_ and must not outlive a change to it.
HostOperation const* HostOperationTable::find(std::string_view name) const noexcept
{
    auto const found = std::find_if(entries_.begin(), entries_.end(),
                                    [name](HostOperation const& entry) { return entry.name == name; });
    return found == entries_.end() ? nullptr : &*found;
}

std::vector<std::string> HostOperationTable::names() const
{
    auto names = std::vector<std::string>{};
    names.reserve(entries_.size());
    for (auto const& entry : entries_) {
        names.push_back(entry.name);
    }
    return names;
}

void HostOperationTable::run(OperationContext& context,
                             std::string_view name,
                             std::string_view args_json,
                             ReplyFn reply) const
{
    auto const* operation = find(name);
    if (operation == nullptr) {
        reply(failure_reply(fmt::format("Host operation {} is not allowed", name)));
        return;
    }
    // With exceptions off, malformed text parses to a discarded value; that, null and arrays all
    // become an empty object, so an operation gets an object in every case.
    auto args = nlohmann::json::parse(args_json, nullptr, false);
    if (!args.is_object()) {
        args = nlohmann::json::object();
    }
    operation->run(context, args, std::move(reply));
}

} // namespace corvantile::desktop::host
