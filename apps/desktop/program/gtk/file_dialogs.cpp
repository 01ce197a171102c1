/*
 * Builds a native chooser from the options, shows it without blocking and answers through the
 * reply. Both public functions end in show(), which moves the reply to the heap and hands it to
 * the response signal; on_response() takes back the reply and the chooser's reference, so nothing
 * else has to keep them alive. A dialog that is cancelled answers with an empty list.
 */
#include "apps/desktop/program/gtk/file_dialogs.hpp"

#include "platform/glib_ptr.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::desktop::gtk {

namespace {

namespace fs = std::filesystem;

// The list and the references to its files belong to the caller, so both are given up together.
struct FreeObjectList
{
    void operator()(GSList* list) const noexcept { g_slist_free_full(list, g_object_unref); }
};

std::vector<fs::path> chosen_paths(GtkFileChooser* chooser)
{
    auto paths = std::vector<fs::path>{};
    auto const files = std::unique_ptr<GSList, FreeObjectList>{gtk_file_chooser_get_files(chooser)};
    for (auto* item = files.get(); item != nullptr; item = item->next) {
        // A file without a local path gives null and is skipped, so even an accepted dialog can
        // answer with an empty list.
        if (auto const path = platform::GlibText{g_file_get_path(G_FILE(item->data))}; path != nullptr) {
            paths.emplace_back(path.get());
        }
    }
    return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto const reply = std::unique_ptr<host::PickedPathsFn>(static_cast<host::PickedPathsFn*>(data));
    auto chooser = platform::GlibObject<GtkNativeDialog>{dialog}; // the reference gtk_file_chooser_native_new gave
    auto paths = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog)) : std::vector<fs::path>{};
    // The paths are read while the chooser lives; it is released before the reply runs, so the
    // reply may open another dialog.
    chooser.reset();
    (*reply)(std::move(paths));
}

GtkFileChooserNative* make_chooser(GtkWindow* parent,
                                   GtkFileChooserAction action,
                                   std::optional<std::string> const& title,
                                   char const* accept)
{
    return gtk_file_chooser_native_new(title ? title->c_str() : nullptr, parent, action, accept, nullptr);
}

void show(GtkFileChooserNative* chooser, host::PickedPathsFn reply)
{
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect(chooser, "response", G_CALLBACK(on_response),
                     std::make_unique<host::PickedPathsFn>(std::move(reply)).release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void choose_to_open(GtkWindow* parent, host::OpenDialogOptions const& options, host::PickedPathsFn reply)
{
    auto const action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser = make_chooser(parent, action, options.title, "_Open");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple ? TRUE : FALSE);
    if (options.default_path) {
        auto error = std::error_code{};
        // /data/list.txt is no folder, so the dialog opens in /data. A path that does not exist,
        // or cannot be read, takes the same way, since the error code keeps the check from
        // throwing.
        auto const folder = fs::is_directory(*options.default_path, error)
                                ? fs::path{*options.default_path}
                                : fs::path{*options.default_path}.parent_path();
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    }
    show(chooser, std::move(reply));
}

void choose_to_save(GtkWindow* parent, host::SaveDialogOptions const& options, host::PickedPathsFn reply)
{
    auto* chooser = make_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, options.title, "_Save");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (options.default_path) {
        auto const path = fs::path{*options.default_path};
        // /data/list.txt gives the folder /data and the name list.txt; a bare list.txt gives only
        // the name.
        if (path.has_parent_path()) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), path.parent_path().c_str());
        }
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), path.filename().c_str());
    }
    show(chooser, std::move(reply));
}

} // namespace corvantile::desktop::gtk
