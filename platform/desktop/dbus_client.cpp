#include "platform/desktop/dbus_client.hpp"

#include "platform/glib_ptr.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace corvantile::platform {

namespace {

using ConnectionPtr = GlibObject<GDBusConnection>;

// The text of a failure; for an error reply, without GIO's "GDBus.Error:name: " prefix.
ActionError failure(GError* raw)
{
    auto const error = GlibError{raw};
    if (g_dbus_error_is_remote_error(error.get()) != FALSE) {
        g_dbus_error_strip_remote_error(error.get());
    }
    return ActionError{error->message};
}

bool is_utf8(std::string const& text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

bool strings_are_utf8(DbusValue const& value)
{
    if (auto const* text = std::get_if<std::string>(&value)) {
        return is_utf8(*text);
    }
    if (auto const* texts = std::get_if<std::vector<std::string>>(&value)) {
        return std::all_of(texts->begin(), texts->end(), is_utf8);
    }
    return true;
}

// A floating GVariant for one argument; its strings are valid UTF-8.
GVariant* to_variant(DbusValue const& value)
{
    struct Visitor
    {
        GVariant* operator()(bool flag) const { return g_variant_new_boolean(flag ? TRUE : FALSE); }
        GVariant* operator()(std::uint64_t number) const { return g_variant_new_uint64(number); }
        GVariant* operator()(std::string const& text) const { return g_variant_new_string(text.c_str()); }
        GVariant* operator()(std::vector<std::string> const& texts) const
        {
            auto pointers = std::vector<gchar const*>{};
            pointers.reserve(texts.size());
            for (auto const& text : texts) {
                pointers.push_back(text.c_str());
            }
            return g_variant_new_strv(pointers.data(), static_cast<gssize>(pointers.size()));
        }
    };
    return std::visit(Visitor{}, value);
}

// GIO checks these with g_return_val_if_fail, which only logs; checking first gives the caller a text.
ActionResult check_call(DbusCall const& call)
{
    if (g_dbus_is_name(call.destination.c_str()) == FALSE) {
        return ActionError{"Invalid D-Bus name: " + call.destination};
    }
    if (g_variant_is_object_path(call.object_path.c_str()) == FALSE) {
        return ActionError{"Invalid D-Bus object path: " + call.object_path};
    }
    if (g_dbus_is_interface_name(call.interface_name.c_str()) == FALSE) {
        return ActionError{"Invalid D-Bus interface name: " + call.interface_name};
    }
    if (g_dbus_is_member_name(call.method.c_str()) == FALSE) {
        return ActionError{"Invalid D-Bus method name: " + call.method};
    }
    if (!std::all_of(call.arguments.begin(), call.arguments.end(), strings_are_utf8)) {
        return ActionError{"D-Bus texts must be valid UTF-8"};
    }
    return {};
}

ActionResultOf<ConnectionPtr> connect(Bus bus)
{
    auto const type = bus == Bus::System ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION;
    GError* error = nullptr;
    auto const address = GlibText{g_dbus_address_get_for_bus_sync(type, nullptr, &error)};
    if (!address) {
        return failure(error);
    }
    auto const flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    auto connection =
        ConnectionPtr{g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error)};
    if (!connection) {
        return failure(error);
    }
    return connection;
}

ActionResult call_sync(DbusCall const& call, std::chrono::milliseconds timeout)
{
    if (auto checked = check_call(call); !checked) {
        return checked;
    }
    auto connection = connect(call.bus);
    if (!connection) {
        return connection.error();
    }
    auto children = std::vector<GVariant*>{};
    children.reserve(call.arguments.size());
    for (auto const& argument : call.arguments) {
        children.push_back(to_variant(argument));
    }
    // The tuple takes the floating children, and the call takes the floating tuple.
    auto* const parameters = g_variant_new_tuple(children.data(), children.size());
    GError* error = nullptr;
    auto const reply = GlibVariant{
        g_dbus_connection_call_sync(connection->get(), call.destination.c_str(), call.object_path.c_str(),
                                    call.interface_name.c_str(), call.method.c_str(), parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &error)};
    auto result = reply ? ActionResult{} : ActionResult{failure(error)};
    g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
    return result;
}

// Runs where it is spawned: on one of the client's threads.
boost::asio::awaitable<ActionResult> call_here(DbusCall call, std::chrono::milliseconds timeout)
{
    co_return call_sync(call, timeout);
}

} // namespace

GioDbusClient::GioDbusClient(std::chrono::milliseconds timeout)
    : timeout_(timeout)
    , threads_(std::make_unique<boost::asio::thread_pool>(CallThreads))
{}

GioDbusClient::~GioDbusClient() = default;

boost::asio::awaitable<ActionResult> GioDbusClient::call(DbusCall call)
{
    // Resumes on the caller's executor once the blocking call has ended.
    co_return co_await boost::asio::co_spawn(threads_->get_executor(), call_here(std::move(call), timeout_),
                                             boost::asio::use_awaitable);
}

} // namespace corvantile::platform
