/*
 * Starts, runs and ends the desktop program. run_program reads the options, sets up logging, the
 * configuration and GTK, and gives control to Program::run, which enters GApplication's main loop.
 * The first command line builds the window, the host and the shell; later ones only bring the
 * window forward and pass on their links. Calls from the page arrive through the bridge and are
 * routed either to the host operations or to the shell's commands. The ways to end after a start
 * meet in end(), which tears down once and quits the loop, after which run() executes the program
 * anew or ends the process.
 */
#include "apps/desktop/program/gtk/program.hpp"

#include "apps/desktop/program/assets/assets.hpp"
#include "apps/desktop/program/gtk/allocator_settings.hpp"
#include "apps/desktop/program/gtk/app_configuration.hpp"
#include "apps/desktop/program/gtk/desktop_host.hpp"
#include "apps/desktop/program/gtk/first_paint_report.hpp"
#include "apps/desktop/program/gtk/glib_log.hpp"
#include "apps/desktop/program/gtk/main_thread.hpp"
#include "apps/desktop/program/gtk/main_window.hpp"
#include "apps/desktop/program/gtk/view_bridge.hpp"
#include "apps/desktop/program/operations/opener_rule.hpp"
#include "apps/desktop/program/operations/operation_table.hpp"
#include "apps/desktop/program/operations/start_links.hpp"
#include "apps/desktop/program/updater/per_user_install.hpp"
#include "apps/desktop/program/updater/update_settings.hpp"
#include "apps/desktop/program/updater/updater.hpp"
#include "apps/desktop/shell_start.hpp"
#include "apps/desktop/state.hpp"
#include "core/core_runtime.hpp"
#include "core/log/install.hpp"
#include "core/log/log.hpp"
#include "embedded/bridge_script.hpp"
#include "platform/big_stack_thread.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvantile::desktop::gtk {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};
// 8 MiB, or 8,388,608 bytes, for the thread that builds the configuration in run_program.
auto constexpr ConfigurationStack = std::size_t{8 * 1024 * 1024};
// The longest end() holds the main thread for the shell; after that the program goes on ending
// without it.
auto constexpr ShellStopLimit = std::chrono::seconds{5};
// An end runs ahead of drawing. While a window redraws without pause (a spinner on a busy machine, each frame
// taking longer than the display's interval), work at an idle priority waits for as long as that lasts.
auto constexpr EndPriority = G_PRIORITY_DEFAULT;
auto constexpr Usage =
    std::string_view{"usage: corvantile-downloader [--version] [--automation] [--bench-first-paint] [--autostart] "
                     "[LINK...]\n"};

// A start that cannot go on: the reason on standard error and, once GTK has a display, in a modal message dialog
// that the user closes; then the process ends with a failure status, without static destructors.
[[noreturn]] void fatal(std::string_view text)
{
    // _Exit below does not flush the C streams, so buffered output would be lost without these
    // calls.
    std::fflush(stdout);
    fmt::print(stderr, "{}\n", text);
    std::fflush(stderr);
    // Null until gtk_init_check has succeeded, so a failure to open the display is reported on
    // standard error alone.
    if (gdk_display_get_default() != nullptr) {
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                              std::string{text}.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), "Corvantile Downloader cannot start");
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    }
    std::_Exit(EXIT_FAILURE);
}

struct ProgramOptions
{
    bool automation = false;
    bool bench_first_paint = false;
    bool print_version = false;
    bool autostart = false;        // started by the autostart entry: no window, only the tray
    std::vector<std::string> kept; // the program's own arguments, without links, for a restart
};

// Returns nothing for an unknown option, and skips links, which start() takes from the
// application's command line instead. Needs argc of at least 1, since argv[0] is read and then
// skipped.
std::optional<ProgramOptions> read_options(int argc, char** argv)
{
    auto options = ProgramOptions{};
    // A restart gets argv[0] and --automation only: "prog --autostart --automation LINK" keeps
    // "prog --automation", so the new process shows its window.
    options.kept.emplace_back(argv[0]);
    for (auto const* argument : std::span{argv, static_cast<std::size_t>(argc)}.subspan(1)) {
        auto const text = std::string_view{argument};
        if (text == "--automation") {
            options.automation = true;
            options.kept.emplace_back(text);
        } else if (text == "--bench-first-paint") {
            options.bench_first_paint = true;
        } else if (text == "--version") {
            options.print_version = true;
        } else if (text == platform::AutostartOption) {
            options.autostart = true;
        } else if (text.starts_with("-")) {
            // A lone "-" ends here too; run_program then prints the usage and returns 2.
            return std::nullopt;
        }
    }
    return options;
}

std::vector<std::string> arguments_of(GApplicationCommandLine* line)
{
    auto count = 0;
    // GLib allocates this array for the caller, so the strings are copied out before it is freed
    // on return. The loop starts at 1 to leave out the program's name.
    auto const argv = platform::GlibStrings{g_application_command_line_get_arguments(line, &count)};
    auto arguments = std::vector<std::string>{};
    for (auto i = 1; i < count; ++i) {
        arguments.emplace_back(argv.get()[i]);
    }
    return arguments;
}

// The startup notification or activation token the launcher gave a later start, which lets the window take the
// focus from it.
std::optional<std::string> startup_id_of(GApplicationCommandLine* line)
{
    auto const data = platform::GlibVariant{g_application_command_line_get_platform_data(line)};
    if (data == nullptr) {
        return std::nullopt;
    }
    auto id = std::optional<std::string>{};
    for (auto const* key : {"activation-token", "desktop-startup-id"}) {
        auto const* value = static_cast<char const*>(nullptr);
        // "&s" lends a pointer into the variant, so the value is copied into `id` before the
        // variant is freed. The keys are tried in order: an activation token wins, and the startup
        // id is looked up only without one.
        if (!id && g_variant_lookup(data.get(), key, "&s", &value) != FALSE) {
            id = value;
        }
    }
    return id;
}

// The parameters are taken by value because they have to live in the coroutine's frame while it is
// suspended; references could outlast the caller's objects.
boost::asio::awaitable<types::Result<std::string>> fetch_with(std::shared_ptr<CoreSlot> slot, core::HttpsFetch fetch)
{
    auto core = co_await slot->core();
    if (!core) {
        co_return types::CoreError{types::CoreError::Unknown{"Core not initialized"}};
    }
    co_return co_await core->fetch_https(std::move(fetch));
}

// The self-update steps of this program: the build's channel, the user's cache folder, and the install root when
// the program runs from a per-user install.
std::shared_ptr<updater::Updater> make_updater(std::shared_ptr<CoreSlot> slot)
{
    auto error = std::error_code{};
    // The kernel's link to the running binary gives an absolute path, where argv[0] may be
    // relative or a bare name. If it cannot be read, the updater is built without an install root.
    auto const program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto setup = updater::UpdaterSetup{
        .channel = updater::this_build_update_settings(),
        .running_version = CV_APP_VERSION,
        .cache_folder = std::filesystem::path{g_get_user_cache_dir()} / platform::ApplicationIdentifier / "updates",
        .install_root = error ? std::nullopt : updater::install_root_of(program),
        .search_path = platform::environment_search_path(),
    };
    return std::make_shared<updater::Updater>(std::move(setup), [slot = std::move(slot)](core::HttpsFetch fetch) {
        return fetch_with(slot, std::move(fetch));
    });
}

// Writes or removes the autostart entry that starts this program, by the path it runs from, in the tray.
desktop::StartOnBoot start_on_boot_writer(platform::KnownFolderEnvironment const& environment, std::string_view name)
{
    auto error = std::error_code{};
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto file = platform::autostart_file(environment, platform::ApplicationIdentifier);
    if (error || !file) {
        // A missing path does not stop the program's start: the error comes back each time the
        // setting is written.
        return [](bool /*enabled*/) { return std::make_error_code(std::errc::no_such_file_or_directory); };
    }
    auto entry = platform::AutostartEntry{
        .identifier = platform::ApplicationIdentifier,
        .name = std::string{name},
        .program = std::move(program),
    };
    // The writer owns its copies of the file path and the entry, so it may be called long after
    // this function's arguments are gone.
    return [file = std::move(*file), entry = std::move(entry)](bool enabled) {
        return platform::set_autostart(file, entry, enabled);
    };
}

// State of the running program. Callbacks and posted work capture a bare `this`, which holds
// because run_program never deletes the object. Members are initialized in the order they are
// declared, so configuration_ is ready when the operation table reads its devtools flag.
class Program
{
public:
    Program(AppConfiguration configuration, ProgramOptions options)
        : configuration_(configuration)
        , options_(std::move(options))
        , bridge_(bridge_script(),
                  [this](host::PageCall call, host::ReplyFn reply) { route(std::move(call), std::move(reply)); })
        , operations_(host::host_operation_table(host::HostFeatures{configuration_.devtools}))
    {}

    int run(int argc, char** argv)
    {
        // With this flag GApplication sends a second process's arguments to the first one, where
        // they arrive as another command-line signal.
        application_ =
            gtk_application_new(std::string{configuration_.identifier}.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
        // Both control functions pass end() to the main thread, where GTK has to be used. The
        // restart sets its flag first, so that run() finds it once the loop has ended.
        host_ = std::make_shared<DesktopHost>(
            application_, bridge_,
            ProgramControl{[this](int code) { run_on_main_thread([this, code] { end(code); }, EndPriority); },
                           [this] {
                               restart_ = true;
                               run_on_main_thread([this] { end(0); }, EndPriority);
                           }});
        // Connected before g_application_run, because the signal for this process's own command
        // line is emitted inside that call.
        g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
        auto const status = g_application_run(G_APPLICATION(application_), argc, argv);
        if (!started_) {
            return status; // a later start that handed its links over
        }
        if (restart_) {
            g_object_unref(application_); // leaves the bus name before the new process asks for it
            // A successful exec does not return, so what gets logged is the reason of a failure.
            // The process then ends below with exit_code_.
            CV_LOG_ERROR(LogTarget, "Failed to start the program again: {}", updater::exec_restart(options_.kept));
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exit_code_);
    }

private:
    // Static because the constructor calls it in the initializer list, before the object is
    // complete. A missing script ends the process.
    static std::string bridge_script()
    {
        auto script = host::assets::load_asset(host::assets::bridge_script(), "/bridge.js");
        if (!script) {
            fatal(fmt::format("The bridge script is missing: {}", script.error().message));
        }
        return std::move(script->body);
    }

    // Runs in the first process, for its own command line and for that of each later one. The 0
    // becomes the exit status of the process that sent the arguments.
    static gint on_command_line(GApplication* /*application*/, GApplicationCommandLine* line, gpointer self)
    {
        auto& program = *static_cast<Program*>(self);
        if (!program.started_) {
            program.start(arguments_of(line));
        } else {
            program.hand_over(arguments_of(line), startup_id_of(line));
        }
        return 0;
    }

    // GLib calls this from the main loop and not inside the signal handler, so end() is free to
    // allocate, lock and wait.
    static gboolean on_signal(gpointer self)
    {
        static_cast<Program*>(self)->end(0);
        return G_SOURCE_REMOVE;
    }

    void start(std::vector<std::string> const& arguments)
    {
        // From here on_command_line hands later starts over instead of starting again, and run()
        // knows that this process owns the program.
        started_ = true;
        g_unix_signal_add(SIGINT, on_signal, this);
        g_unix_signal_add(SIGTERM, on_signal, this);
        auto const data_folder = platform::app_data_folder();
        if (!data_folder) {
            fatal("Failed to get app data directory");
        }
        window_ = std::make_unique<MainWindow>(application_, configuration_, *data_folder, options_.automation,
                                               window_hooks());
        // An autostarted program keeps its window hidden until a later start without that option
        // reaches hand_over.
        if (!options_.autostart) {
            window_->show();
        }
        // The bridge is attached before load_page below, so that the page finds it from its first
        // call on.
        bridge_.attach(window_->view());
        if (options_.bench_first_paint) {
            install_first_paint_report(window_->view());
        }
        host_->set_window(window_.get());
        // The weak pointer keeps the log sink from holding the host alive. The sink returns false
        // once the host is gone or the event could not be sent.
        log::set_forward_sink([host = std::weak_ptr{host_}](std::string_view event, nlohmann::json const& payload) {
            auto const target = host.lock();
            // -1 writes the JSON on one line. The replace handler turns invalid UTF-8 in a log
            // text into a replacement character, where the default would throw.
            return target != nullptr &&
                   target->emit(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                       .has_value();
        });

        auto const environment = platform::current_known_folder_environment();
        // The file scope is created first because the operation context refers to it. Both must
        // exist before the page can call, since route() dereferences the context unchecked.
        files_.emplace(host::FileScope::user_roots(environment, *data_folder), *data_folder);
        operation_context_.emplace(host::OperationContext{
            *host_, *files_,
            [this](std::function<void()> work) { boost::asio::post(runtime_.blocking().executor(), std::move(work)); },
            environment.home.value_or(""), nullptr,
            [this](boost::asio::awaitable<void> task) {
                boost::asio::co_spawn(runtime_.executor(), std::move(task), boost::asio::detached);
            }});

        // The page starts loading now, so that its web process starts beside the core; every message it sends is
        // read on this thread, after the shell has started and bound its commands, and its events wait for it.
        window_->load_page();
        auto hooks = ShellStartHooks{};
        hooks.browser_server = true;
        hooks.desktop.start_on_boot = start_on_boot_writer(environment, configuration_.product_name);
        // The main thread waits here only for the shell, which never waits for it.
        auto started =
            boost::asio::co_spawn(runtime_.executor(), start_shell(*data_folder, runtime_.core_context(), host_, hooks),
                                  boost::asio::use_future)
                .get();
        if (!started) {
            window_->hide(); // a page with no commands behind it would only stand in the dialog's way
            fatal(fmt::format("Failed to initialize Corvantile Downloader: {}", types::to_string(started.error())));
        }
        // From here end() has a shell to stop; an end before this point skips that step.
        shell_ = std::move(*started);
        // Set only now because the updater fetches through the core slot, which belongs to the
        // running shell's state.
        operation_context_->updater = make_updater(shell_->state->core_slot());
        host::apply_start_links(*host_, host::start_links(arguments));
    }

    void hand_over(std::vector<std::string> const& arguments, std::optional<std::string> const& startup_id)
    {
        // A start can arrive while the program is ending, when the window is already destroyed;
        // its links are then dropped.
        if (window_ == nullptr || !window_->alive()) {
            return;
        }
        if (std::ranges::find(arguments, platform::AutostartOption) != arguments.end()) {
            return; // the session started it again while it runs: it stays as it is
        }
        // Shown before it is focused, since a window hidden in the tray cannot take the focus.
        window_->show();
        window_->focus(startup_id);
        host::apply_start_links(*host_, host::start_links(arguments));
    }

    MainWindowHooks window_hooks()
    {
        return MainWindowHooks{
            .close_requested =
                [this] {
                    // Both branches return true, which stops GTK from destroying the window
                    // itself. Without interception end() does that in its own order; otherwise the
                    // window is hidden, the page is told and the program keeps running.
                    if (!host_->close_intercepted()) {
                        end(0);
                        return true;
                    }
                    window_->hide();
                    if (auto const sent = host_->emit("window-close-requested", "null"); !sent) {
                        CV_LOG_WARN(LogTarget, "Failed to tell the page of a close request: {}", sent.error().message);
                    }
                    return true;
                },
            .view_closed = [this] { end(0); },
            .open_outside =
                [this](std::string target) {
                    host::open_followed_link(std::move(target), [this](std::string allowed) {
                        return host_->open_with_system(std::move(allowed));
                    });
                },
        };
    }

    void route(host::PageCall call, host::ReplyFn reply)
    {
        // Host operations need only the operation context and work without the core. The other
        // calls need the shell's commands, which are null until the shell has bound them and again
        // once end() has taken them away.
        if (call.cmd.starts_with(host::HostOperationPrefix)) {
            operations_.run(*operation_context_, call.cmd, call.args_json, std::move(reply));
            return;
        }
        auto const commands = host_->commands();
        if (commands == nullptr) {
            reply(host::failure_reply("Core not initialized"));
            return;
        }
        host::dispatch_call(*commands, call.cmd, std::move(call.args_json), std::move(reply));
    }

    void end(int code)
    {
        // Only the first call counts, and its code stands: end(0) followed by end(1) leaves 0.
        // Closing can lead back here, for example through the view's close hook, and a second pass
        // would stop the shell twice.
        if (std::exchange(ending_, true)) {
            return;
        }
        exit_code_ = code;
        // Unbound first, so that a call from the page gets the failure reply and does not reach a
        // shell that is stopping.
        host_->bind_commands(nullptr);
        if (shell_) {
            // After a timeout the coroutine may still be running and using *shell_. That holds
            // because neither shell_ nor this object is destroyed before the process ends.
            auto stopped = boost::asio::co_spawn(runtime_.executor(), stop_shell(*shell_), boost::asio::use_future);
            if (stopped.wait_for(ShellStopLimit) != std::future_status::ready) {
                CV_LOG_WARN(LogTarget, "The shell did not stop within {} s", ShellStopLimit.count());
            }
        }
        // The host lets go of the window before destroy() below, so it cannot use one that is
        // gone.
        host_->set_window(nullptr);
        host_->remove_tray_files();
        if (window_ != nullptr) {
            window_->destroy();
        }
        // Makes g_application_run return, and run() goes on to restart or end the process.
        g_application_quit(G_APPLICATION(application_));
    }

    AppConfiguration configuration_;
    ProgramOptions options_;
    core::CoreRuntime runtime_;
    ViewBridge bridge_;
    host::HostOperationTable operations_;
    // Holds the reference from gtk_application_new. Only a restart releases it; otherwise it goes
    // with the process.
    GtkApplication* application_ = nullptr;
    std::shared_ptr<DesktopHost> host_;
    std::unique_ptr<MainWindow> window_;
    // Empty until start() knows the data folder. operation_context_ refers to the value in here,
    // so it must not be replaced afterwards.
    std::optional<host::FileScope> files_;
    std::optional<host::OperationContext> operation_context_;
    std::optional<RunningShell> shell_;
    bool started_ = false;
    bool ending_ = false;
    bool restart_ = false;
    // Written by the first end() and read by run() after the loop.
    int exit_code_ = 0;
};

} // namespace

// Returns 2 for a bad option and 0 for --version, both before GTK is touched, so they work without
// a display. `page_files` goes into the configuration, from which the window's pages are served.
int run_program(int argc, char** argv, host::assets::AssetTable page_files)
{
    fix_allocator_thresholds();
    auto options = read_options(argc, argv);
    if (!options) {
        fmt::print(stderr, "{}", Usage);
        return 2;
    }
    if (options->print_version) {
        fmt::print("{}\n", CV_APP_VERSION);
        return 0;
    }
    log::install();
    route_glib_log();
    auto configuration = AppConfiguration{};
    // The lambda writes to a local by reference, and the lines below read it, so the call has to
    // wait for the thread to finish.
    platform::run_on_thread_with_stack(
        ConfigurationStack, [&configuration, page_files] { configuration = build_app_configuration(page_files); });
    // Set before gtk_init_check, because GDK derives the default window class from the program
    // name while it initializes.
    g_set_prgname(std::string{configuration.package_name}.c_str());
    g_set_application_name(std::string{configuration.product_name}.c_str());
    if (gtk_init_check(&argc, &argv) == FALSE) {
        auto const* display = std::getenv("DISPLAY");
        fatal(fmt::format("Failed to run the application: cannot open display {}", display == nullptr ? "" : display));
    }
    // The program lives until the process ends inside run(), which never returns to destroy it.
    auto* program = new Program(configuration, std::move(*options));
    return program->run(argc, argv);
}

} // namespace corvantile::desktop::gtk
