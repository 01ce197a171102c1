// The operations of the table, one add() line each, and their arguments.

#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/program/operations/menu_entries.hpp"
#include "apps/desktop/program/operations/opener_rule.hpp"
#include "apps/desktop/program/operations/operation_table.hpp"
#include "apps/desktop/program/operations/text_files.hpp"
#include "types/json/read_context.hpp"
#include "types/json/value_codecs.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::desktop {
namespace host {
namespace {

// A missing count stays distinct from 0: the optional goes to set_badge() as it is.
struct BadgeArgs
{
    std::optional<std::uint32_t> count;
};

struct ExitArgs
{
    std::uint8_t code = 0;
};

struct PathArgs
{
    // The page's own spelling, not yet checked. file_work() resolves it, and the file functions
    // see only the canonical result.
    std::string path;
};

struct WriteTextArgs
{
    std::string path;
    std::string contents;
};

struct TargetArgs
{
    // Unchecked text until check_opener_target() has accepted it in the handler.
    std::string target;
};

struct NotificationArgs
{
    std::string title;
    std::optional<std::string> body;
};

struct ClipboardArgs
{
    std::string text;
};

struct TrayIdArgs
{
    std::string id;
};

struct TrayMenuArgs
{
    std::string id;
    std::vector<MenuEntry> menu;
    // Empty when the page names no direction; the handler then takes left to right.
    std::optional<MenuDirection> direction;
};

struct AppMenuArgs
{
    std::vector<MenuEntry> submenus;
};

// Gives the codec the one-argument shape in which it can be named as a template argument of
// arg::optional_record. Each value is read with a fresh context.
types::ReadResult<std::uint32_t> read_count(nlohmann::json const& value)
{
    auto context = types::json::ReadContext{};
    return types::json::JsonCodec<std::uint32_t>::read(value, context);
}

types::ReadResult<std::uint8_t> read_exit_code(nlohmann::json const& value)
{
    auto context = types::json::ReadContext{};
    // The limit makes the narrowing cast below lossless: 255 still fits a u8, while 256 has to
    // come back as an error instead of wrapping to 0.
    auto code = types::json::read_unsigned(value, context, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!code) {
        return std::move(code).error();
    }
    return static_cast<std::uint8_t>(*code);
}

} // namespace
} // namespace host

// A specialization of ArgFields has to stand in the namespace of the template, so namespace host
// is closed here and opened again below. The argument types in its unnamed namespace can still be
// named as host::X within this source file. Each specialization must come before the first use
// that would instantiate it, so a new one belongs here, above the table.
template<>
struct ArgFields<host::BadgeArgs>
{
    static auto constexpr fields =
        std::tuple{arg::optional_record<host::read_count>("count", "u32", &host::BadgeArgs::count)};
};

template<>
struct ArgFields<host::ExitArgs>
{
    static auto constexpr fields = std::tuple{arg::record<host::read_exit_code>("code", "u8", &host::ExitArgs::code)};
};

template<>
struct ArgFields<host::PathArgs>
{
    static auto constexpr fields = std::tuple{arg::text("path", &host::PathArgs::path)};
};

template<>
struct ArgFields<host::WriteTextArgs>
{
    static auto constexpr fields = std::tuple{arg::text("path", &host::WriteTextArgs::path),
                                              arg::text("contents", &host::WriteTextArgs::contents)};
};

template<>
struct ArgFields<host::TargetArgs>
{
    static auto constexpr fields = std::tuple{arg::text("target", &host::TargetArgs::target)};
};

template<>
struct ArgFields<host::NotificationArgs>
{
    static auto constexpr fields = std::tuple{arg::text("title", &host::NotificationArgs::title),
                                              arg::optional_text("body", &host::NotificationArgs::body)};
};

template<>
struct ArgFields<host::ClipboardArgs>
{
    static auto constexpr fields = std::tuple{arg::text("text", &host::ClipboardArgs::text)};
};

template<>
struct ArgFields<host::TrayIdArgs>
{
    static auto constexpr fields = std::tuple{arg::text("id", &host::TrayIdArgs::id)};
};

// The service's own type serves as the argument type here, so the handler hands it on whole. A
// field added to TrayIconSpec is not read from the page until it is listed here too.
template<>
struct ArgFields<host::TrayIconSpec>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &host::TrayIconSpec::id),
        arg::text("icon_png", &host::TrayIconSpec::icon_png_base64),
        arg::text("tooltip", &host::TrayIconSpec::tooltip),
        arg::record<host::read_menu>("menu", "menu", &host::TrayIconSpec::menu),
        arg::optional_record<host::read_menu_direction>("direction", "direction", &host::TrayIconSpec::direction),
    };
};

template<>
struct ArgFields<host::TrayMenuArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &host::TrayMenuArgs::id),
        arg::record<host::read_menu>("menu", "menu", &host::TrayMenuArgs::menu),
        arg::optional_record<host::read_menu_direction>("direction", "direction", &host::TrayMenuArgs::direction),
    };
};

template<>
struct ArgFields<host::AppMenuArgs>
{
    static auto constexpr fields =
        std::tuple{arg::record<host::read_submenus>("submenus", "submenus", &host::AppMenuArgs::submenus)};
};

// Read straight into the struct that choose_to_open() takes, as for the tray icon; the save dialog
// below does the same without the two choices that concern folders and several files.
template<>
struct ArgFields<host::OpenDialogOptions>
{
    static auto constexpr fields = std::tuple{
        arg::optional_text("title", &host::OpenDialogOptions::title),
        arg::optional_text("default_path", &host::OpenDialogOptions::default_path),
        arg::boolean("directory", &host::OpenDialogOptions::directory),
        arg::boolean("multiple", &host::OpenDialogOptions::multiple),
    };
};

template<>
struct ArgFields<host::SaveDialogOptions>
{
    static auto constexpr fields = std::tuple{
        arg::optional_text("title", &host::SaveDialogOptions::title),
        arg::optional_text("default_path", &host::SaveDialogOptions::default_path),
    };
};

namespace host {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The dump is compact and leaves non-ASCII text unescaped. The replacing error handler matters
// because the default one throws on invalid UTF-8, and the call would then end without a reply.
void answer_value(ReplyFn const& reply, Json const& value)
{
    // Paths from the system may carry bytes that are not UTF-8; the page gets U+FFFD for them.
    reply(success_reply(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void answer_error(ReplyFn const& reply, CommandError const& error)
{
    reply(failure_reply(error.text));
}

// Success and failure are told apart by the result, not by the value: a JSON null inside a
// successful result is still a success, as host:fs.write_text uses it.
void answer(ReplyFn const& reply, CommandResult<Json> const& result)
{
    if (result) {
        answer_value(reply, *result);
    } else {
        answer_error(reply, result.error());
    }
}

// Success has nothing to report, so the page receives null.
void answer_done(ReplyFn const& reply, ServiceResult const& result)
{
    if (result) {
        answer_value(reply, nullptr);
    } else {
        answer_error(reply, result.error());
    }
}

// An operation without arguments that makes one window request.
auto window(WindowRequest request)
{
    // The request is captured by value, since the returned handler is stored in the table and
    // outlives this call.
    return [request](OperationContext& context, NoArgs, ReplyFn reply) {
        answer_done(reply, context.services.request_window(request));
    };
}

// An operation without arguments that asks one thing of the services.
template<ServiceResult (HostServices::*Ask)()>
void ask(OperationContext& context, NoArgs, ReplyFn reply)
{
    answer_done(reply, (context.services.*Ask)());
}

// The dialog's answer once the picked paths have joined the file scope: a list of texts for the open dialog,
// one text or null for the save dialog.
PickedPathsFn picked(OperationContext& context, ReplyFn reply, bool one_path)
{
    // The dialog may answer after the handler has returned, so the reply is moved into the
    // callback. The file scope is held by reference and must live until then.
    return [&files = context.files, reply = std::move(reply), one_path](CommandResult<std::vector<fs::path>> chosen) {
        if (!chosen) {
            answer_error(reply, chosen.error());
            return;
        }
        auto paths = Json::array();
        for (auto const& path : *chosen) {
            // The paths join the scope before the answer goes out, so the page can read or write a
            // picked file in its very next call. The page gets the path as the dialog spelled it;
            // resolve() brings it into canonical form again when it comes back.
            files.add_picked(path);
            paths.push_back(path.string());
        }
        // With no path chosen, the open dialog answers [] and the save dialog null. With /tmp/a
        // chosen, the open dialog answers ["/tmp/a"], a list even for a single file, and the save
        // dialog "/tmp/a".
        answer_value(reply, !one_path ? paths : paths.empty() ? Json(nullptr) : paths.front());
    };
}

// Checks the path against the file scope and runs `work(canonical path)` on the file worker.
template<class Work>
void file_work(OperationContext& context, std::string const& path, ReplyFn reply, Work work)
{
    // Resolving happens inside the work too, because it reads the disk and because the check then
    // comes directly before the use. The path is copied, as the caller's arguments may be gone
    // when the work runs. The reply is called from wherever the work runs, so it must not be tied
    // to the calling thread. A refused path is answered here and `work` does not run.
    context.run_file_work([&files = context.files, path, reply = std::move(reply), work = std::move(work)] {
        auto resolved = files.resolve(path);
        if (!resolved) {
            answer_error(reply, resolved.error());
            return;
        }
        answer(reply, work(*resolved));
    });
}

} // namespace

// Builds the table that maps the names the page calls to their handlers. The type given to add()
// is the one its handler takes as second parameter. A handler must see to it that its reply is
// called on every way out, either at once or through picked() or file_work().
HostOperationTable host_operation_table(HostFeatures features)
{
    using enum WindowRequest;
    auto table = HostOperationTable{};
    table.add<NoArgs>("host:window.show", window(Show));
    table.add<NoArgs>("host:window.unminimize", window(Unminimize));
    table.add<NoArgs>("host:window.set_focus", window(Focus));
    table.add<NoArgs>("host:window.hide", ask<&HostServices::hide_window>);
    table.add<NoArgs>("host:window.request_attention", window(RequestAttention));
    table.add<NoArgs>("host:window.intercept_close", ask<&HostServices::intercept_close>);
    table.add<BadgeArgs>("host:window.set_badge", [](OperationContext& context, BadgeArgs args, ReplyFn reply) {
        answer_done(reply, context.services.set_badge(args.count));
    });
    table.add<OpenDialogOptions>(
        "host:dialog.open", [](OperationContext& context, OpenDialogOptions options, ReplyFn reply) {
            // Nothing is answered here unless the service calls back: the reply has moved into the
            // callback, which also admits the chosen paths.
            context.services.choose_to_open(std::move(options), picked(context, std::move(reply), false));
        });
    table.add<SaveDialogOptions>(
        "host:dialog.save", [](OperationContext& context, SaveDialogOptions options, ReplyFn reply) {
            context.services.choose_to_save(std::move(options), picked(context, std::move(reply), true));
        });
    table.add<PathArgs>("host:fs.read_text", [](OperationContext& context, PathArgs args, ReplyFn reply) {
        file_work(context, args.path, std::move(reply), [](fs::path const& path) -> CommandResult<Json> {
            auto text = read_text_file(path);
            if (!text) {
                return text.error();
            }
            // Json can be built from many types, so in_place_value states outright that the text
            // is the value of the result and not its error.
            return CommandResult<Json>{boost::system::in_place_value, std::move(*text)};
        });
    });
    table.add<WriteTextArgs>("host:fs.write_text", [](OperationContext& context, WriteTextArgs args, ReplyFn reply) {
        // Only the contents are moved out of the arguments. The path is a separate member that
        // file_work() copies, so the order in which the arguments are evaluated does not matter.
        file_work(context, args.path, std::move(reply),
                  [contents = std::move(args.contents)](fs::path const& path) -> CommandResult<Json> {
                      auto written = write_text_file(path, contents);
                      if (!written) {
                          return written.error();
                      }
                      return CommandResult<Json>{boost::system::in_place_value, nullptr};
                  });
    });
    table.add<TargetArgs>("host:opener.open", [](OperationContext& context, TargetArgs args, ReplyFn reply) {
        // The check must come first, and a refused target does not reach the system. The target is
        // moved away only in the last step, after its last use here.
        if (auto allowed = check_opener_target(args.target); !allowed) {
            answer_error(reply, allowed.error());
            return;
        }
        answer_done(reply, context.services.open_with_system(std::move(args.target)));
    });
    // A fixed answer that asks no service; whether a notification can be sent shows only in the
    // answer to host:notification.send.
    table.add<NoArgs>("host:notification.permission",
                      [](OperationContext&, NoArgs, ReplyFn reply) { answer_value(reply, "granted"); });
    table.add<NotificationArgs>(
        "host:notification.send", [](OperationContext& context, NotificationArgs args, ReplyFn reply) {
            // A missing body becomes an empty text, so the service sees no difference between the
            // two.
            answer_done(reply,
                        context.services.send_notification(std::move(args.title), std::move(args.body).value_or("")));
        });
    table.add<ClipboardArgs>("host:clipboard.write_text",
                             [](OperationContext& context, ClipboardArgs args, ReplyFn reply) {
                                 answer_done(reply, context.services.write_clipboard(std::move(args.text)));
                             });
    table.add<NoArgs>("host:app.version",
                      [](OperationContext&, NoArgs, ReplyFn reply) { answer_value(reply, CV_APP_VERSION); });
    table.add<NoArgs>("host:path.home",
                      [](OperationContext& context, NoArgs, ReplyFn reply) { answer_value(reply, context.home); });
    // Icons outlive a page, so a reloaded page can ask here whether to create its icon or only
    // give it a new menu.
    table.add<TrayIdArgs>("host:tray.exists", [](OperationContext& context, TrayIdArgs args, ReplyFn reply) {
        answer_value(reply, context.services.tray_exists(args.id));
    });
    table.add<TrayIconSpec>("host:tray.create", [](OperationContext& context, TrayIconSpec tray, ReplyFn reply) {
        answer_done(reply, context.services.create_tray(std::move(tray)));
    });
    table.add<TrayMenuArgs>("host:tray.set_menu", [](OperationContext& context, TrayMenuArgs args, ReplyFn reply) {
        answer_done(reply, context.services.set_tray_menu(args.id, std::move(args.menu),
                                                          args.direction.value_or(MenuDirection::LeftToRight)));
    });
    table.add<AppMenuArgs>("host:menu.set_app_menu", [](OperationContext& context, AppMenuArgs args, ReplyFn reply) {
        answer_done(reply, context.services.set_app_menu(std::move(args.submenus)));
    });
    table.add<ExitArgs>("host:process.exit", [](OperationContext& context, ExitArgs args, ReplyFn reply) {
        // The reply comes before the exit, since nothing after exit_process() can be relied on to
        // run. The answer therefore says nothing about the exit's success.
        answer_value(reply, nullptr);
        context.services.exit_process(args.code);
    });
    // Unlike the exit, this is answered with the service's result, so a restart that fails can be
    // reported.
    table.add<NoArgs>("host:process.restart", ask<&HostServices::restart_process>);
    add_updater_operations(table);
    // Without the feature the operation is left out of the table altogether, instead of being
    // present and answering with an error.
    if (features.devtools) {
        table.add<NoArgs>("host:webview.toggle_devtools", ask<&HostServices::toggle_devtools>);
    }
    return table;
}

} // namespace host
} // namespace corvantile::desktop
