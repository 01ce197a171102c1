/*
 * Builds the table of commands and finds entries in it by name. command_table() adds each command
 * once; add refuses a repeated name and wraps the body so that a call first decodes its arguments,
 * and run_in_turn then marks an entry that is already listed. Lookups for reading and for changing
 * share one scan. The Supplied and ResultKind values only describe a command: the wrapped run
 * consults neither, so they have to be kept in step with the body by hand.
 */
#include "apps/desktop/commands/command_table.hpp"

#include "apps/desktop/commands/add_commands.hpp"
#include "apps/desktop/commands/browser_server_commands.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/credential_commands.hpp"
#include "apps/desktop/commands/desktop_action_commands.hpp"
#include "apps/desktop/commands/dialog_commands.hpp"
#include "apps/desktop/commands/download_change_commands.hpp"
#include "apps/desktop/commands/download_control_commands.hpp"
#include "apps/desktop/commands/export_commands.hpp"
#include "apps/desktop/commands/file_commands.hpp"
#include "apps/desktop/commands/queue_commands.hpp"
#include "apps/desktop/commands/queue_run_commands.hpp"
#include "apps/desktop/commands/settings_commands.hpp"
#include "apps/desktop/commands/start_notice_commands.hpp"

#include <algorithm>

namespace corvantile::desktop {

// The views returned point at string literals, so they stay valid for the life of the program. The
// switch has no default, which lets a compiler warn when a new kind is left out.
std::string_view result_kind_name(ResultKind kind) noexcept
{
    switch (kind) {
    case ResultKind::Null:
        return "null";
    case ResultKind::Boolean:
        return "boolean";
    case ResultKind::Text:
        return "text";
    case ResultKind::Download:
        return "Download";
    case ResultKind::DownloadList:
        return "array of Download";
    case ResultKind::ProbeResultList:
        return "array of ProbeResult";
    case ResultKind::Queue:
        return "Queue";
    case ResultKind::QueueList:
        return "array of Queue";
    case ResultKind::QueueScheduleList:
        return "array of QueueSchedule";
    case ResultKind::Settings:
        return "Settings";
    case ResultKind::SiteCredential:
        return "SiteCredential";
    case ResultKind::SiteCredentialList:
        return "array of SiteCredential";
    case ResultKind::BrowserServerStatus:
        return "BrowserServerStatus";
    // The one kind whose success answer may be either of two things, so a caller has to allow for
    // null.
    case ResultKind::StartNotice:
        return "StartNotice or null";
    case ResultKind::AlwaysFails:
        return "always an error";
    }
    // Reached only by a value outside the enumerators, since each of those returns above; it keeps
    // the function from running off its end.
    return "null";
}

// Goes through the entries in the order they were added and stops at the first match. Names are
// unique because add calls this before it appends.
CommandEntry const* CommandTable::find(std::string_view name) const noexcept
{
    auto const found = std::find_if(entries_.begin(), entries_.end(),
                                    [name](CommandEntry const& entry) { return entry.name == name; });
    // The pointer leads into the vector, so a later add that makes the vector grow leaves it
    // dangling. Keep such pointers only once the table is complete, and no longer than the table
    // itself.
    return found == entries_.end() ? nullptr : &*found;
}

// Reuses the const lookup so that both compare names alike. Casting const away is allowed because
// this method is not const, so the entries it reaches are not const objects.
CommandEntry* CommandTable::find_mutable(std::string_view name) noexcept
{
    return const_cast<CommandEntry*>(std::as_const(*this).find(name)); // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// The command has to be listed first; an unknown or misspelt name throws while the table is being
// built instead of leaving the order unprotected.
void CommandTable::run_in_turn(std::string_view name)
{
    auto* entry = find_mutable(name);
    if (entry == nullptr) {
        throw std::logic_error("no such command");
    }
    // Only a flag is set. The entry's run function does not look at it, so the code that starts
    // calls has to keep the order.
    entry->in_turn = true;
}

// The names are kept as string views, in the entries and in their run functions, so they have to
// be literals or otherwise outlive the table. The using-declaration lets the result kinds stand
// unqualified, while Supplied stays qualified. A name listed twice makes this function throw
// std::logic_error.
CommandTable command_table()
{
    using enum ResultKind;
    auto table = CommandTable{};
    // Adding downloads, media and probing.
    table.add<AddDownloadArgs>("add_download", Supplied::State, Download, add_download);
    table.add<AddDownloadsBatchArgs>("add_downloads_batch", Supplied::State, DownloadList, add_downloads_batch);
    table.add<StartMediaDownloadArgs>("start_media_download", Supplied::State, Download, start_media_download);
    table.add<ProbeLinksArgs>("probe_links", Supplied::State, ProbeResultList, probe_links);
    // Download control.
    table.add<NoArgs>("get_downloads", Supplied::State, DownloadList, get_downloads);
    // The control commands that act on one download share IdArgs, so each expects the single key
    // "id".
    table.add<IdArgs>("pause_download", Supplied::State, Null, pause_download);
    table.add<IdArgs>("resume_download", Supplied::State, Null, resume_download);
    table.add<IdArgs>("cancel_download", Supplied::State, Null, cancel_download);
    table.add<IdArgs>("retry_download", Supplied::State, Null, retry_download);
    // Changing and removing downloads.
    table.add<UpdateDownloadArgs>("update_download", Supplied::State, Null, update_download);
    table.add<DeleteDownloadArgs>("delete_download", Supplied::State, Null, delete_download);
    table.add<NoArgs>("clear_all_downloads", Supplied::State, Null, clear_all_downloads);
    // Queues.
    table.add<NoArgs>("get_queues", Supplied::State, QueueList, get_queues);
    table.add<CreateQueueArgs>("create_queue", Supplied::State, Queue, create_queue);
    // Answers the Queue, unlike update_download, which answers null.
    table.add<UpdateQueueArgs>("update_queue", Supplied::State, Queue, update_queue);
    table.add<IdArgs>("delete_queue", Supplied::State, Null, delete_queue);
    table.add<IdArgs>("start_queue", Supplied::State, Null, start_queue);
    table.add<IdArgs>("stop_queue", Supplied::State, Null, stop_queue);
    table.add<NoArgs>("get_queue_schedules", Supplied::State, QueueScheduleList, get_queue_schedules);
    // Settings.
    table.add<NoArgs>("get_settings", Supplied::State, Settings, get_settings);
    table.add<UpdateSettingsArgs>("update_settings", Supplied::State, Null, update_settings);
    table.run_in_turn("update_settings"); // a later record sent must not be overwritten by an earlier one
    table.add<NoArgs>("get_start_notice", Supplied::State, StartNotice, get_start_notice);
    // Saved logins.
    table.add<NoArgs>("get_credentials", Supplied::State, SiteCredentialList, get_credentials);
    // Both names run the same body, but each entry holds its own copy; replacing one with set_body
    // leaves the other as it was.
    table.add<CredentialArgs>("add_credential", Supplied::State, SiteCredential, save_credential);
    table.add<CredentialArgs>("update_credential", Supplied::State, SiteCredential, save_credential);
    table.add<IdArgs>("delete_credential", Supplied::State, Null, delete_credential);
    // Export and import.
    table.add<NoArgs>("export_data", Supplied::State, Text, export_data);
    table.add<ImportDataArgs>("import_data", Supplied::State, Null, import_data);
    // Desktop and file actions.
    table.add<MoveDownloadFileArgs>("move_download_file", Supplied::State, Null, move_download_file);
    // Supplied::Nothing does not mean an empty context: the body still receives all of it and
    // takes the desktop actions from there.
    table.add<PathArgs>("show_in_folder", Supplied::Nothing, Null, show_in_folder);
    table.add<PathArgs>("open_folder", Supplied::Nothing, Null, open_folder);
    table.add<PathArgs>("open_file", Supplied::Nothing, Null, open_file);
    // Takes only a path like the commands around it, yet is listed with the state.
    table.add<PathArgs>("delete_file_only", Supplied::State, Null, delete_file_only);
    table.add<PathArgs>("file_exists", Supplied::Nothing, Boolean, file_exists);
    table.add<ExecutePostActionArgs>("execute_post_action", Supplied::Nothing, Null, execute_post_action);
    table.add<ShowAddDownloadPopupArgs>("show_add_download_popup", Supplied::AppAndState, Null,
                                        show_add_download_popup);
    table.add<NoArgs>("get_browser_server_status", Supplied::BrowserServer, BrowserServerStatus,
                      get_browser_server_status);
    // Listed although it has no success answer, so a caller gets the command's own error rather
    // than finding no such name.
    table.add<NoArgs>("open_devtools", Supplied::App, AlwaysFails, open_devtools);
    return table;
}

} // namespace corvantile::desktop
