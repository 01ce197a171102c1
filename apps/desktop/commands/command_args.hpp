/*
 * Pairs each argument struct with an ArgFields specialization, a constexpr tuple that binds JSON
 * keys to the struct's members. CommandTable::add names the struct as its template argument, lists
 * its arguments through arg_infos and decodes each call with read_args before the body runs, so a
 * body never sees the raw JSON. A struct and its tuple have to change together: a member without
 * an entry in the tuple keeps its default value, with no error to show for it.
 */
#pragma once

// The arguments of every command, as their bodies receive them. Identifier arguments arrive as texts; a body
// reads them with read_identifier() (identifier.hpp) at the point its command checks them.

#include "apps/desktop/commands/arg_reader.hpp"
#include "types/interface_requests.hpp"
#include "types/interface_requests_json.hpp"
#include "types/queue.hpp"
#include "types/queue_json.hpp"
#include "types/settings.hpp"
#include "types/settings_json.hpp"
#include "types/site_credential.hpp"
#include "types/site_credential_json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::desktop {

// The `downloads` argument of add_downloads_batch: an array of BatchDownloadRequest.
[[nodiscard]] types::ReadResult<std::vector<types::BatchDownloadRequest>>
batch_download_requests_from_value(nlohmann::json const& value);

// Commands without arguments still name a struct, so they go through the same add, decode and run
// path as the others.
struct NoArgs
{};

// A download, queue or login identifier.
struct IdArgs
{
    std::string id;
};

// The path stays plain text here; a body builds a filesystem path from it and decides itself
// whether the path has to exist.
struct PathArgs
{
    std::string path;
};

// The members of type std::optional are bound with the optional readers further down and the plain
// ones with the required readers; changing one side means changing the other.
struct AddDownloadArgs
{
    std::string url;
    std::string destination;
    std::string queue_id;
    std::optional<std::string> category_id;
    std::optional<types::ProbedInfo> probed_info;
    std::optional<bool> start_later;
    std::optional<std::string> cookies;
};

// One destination, queue and category stand beside the list and so are given once for the whole
// batch. One unreadable element in downloads fails the argument, and the body does not run.
struct AddDownloadsBatchArgs
{
    std::vector<types::BatchDownloadRequest> downloads;
    std::string destination;
    std::string queue_id;
    std::optional<std::string> category_id;
    std::optional<bool> start_immediately;
};

struct StartMediaDownloadArgs
{
    std::string master_url;
    std::string protocol;
    // The type rules out a negative index, but nothing in this struct ties the value to the number
    // of variants that exist.
    std::optional<std::size_t> variant_index;
    std::optional<std::string> filename;
    std::optional<std::string> page_title;
    std::optional<std::string> cookies;
    std::optional<std::string> referrer;
    // Delays the start when true, while the batch struct has start_immediately with the opposite
    // sense; keep the two apart when passing values between them.
    std::optional<bool> start_later;
};

struct ProbeLinksArgs
{
    std::vector<std::string> urls;
};

// The changes travel as a record of their own next to the id, so the id says which download is
// meant and is not itself part of the changes.
struct UpdateDownloadArgs
{
    std::string id;
    types::DownloadUpdates updates;
};

struct DeleteDownloadArgs
{
    std::string id;
    // The initializer only covers a struct built in code. From JSON the member is bound with
    // arg::boolean, not with the optional reader.
    bool delete_file = false;
};

// Shares QueueOptions and its reader with UpdateQueueArgs, so a change to that reader alters what
// both commands accept.
struct CreateQueueArgs
{
    std::string name;
    types::QueueOptions options;
};

struct UpdateQueueArgs
{
    std::string id;
    types::QueueOptions options;
};

// Holds a whole Settings record rather than a set of changes, which is why the order of two
// updates matters and the command is marked to run in turn.
struct UpdateSettingsArgs
{
    types::Settings settings;
};

// add_credential and update_credential.
struct CredentialArgs
{
    types::SiteCredential credential;
};

struct ImportDataArgs
{
    // The import arrives as one JSON string, not as a nested object, so its content is not parsed
    // while the arguments are read.
    std::string data;
};

struct MoveDownloadFileArgs
{
    std::string id;
    std::string new_destination;
};

struct ExecutePostActionArgs
{
    std::string action;
    // Looked at only for the action "run_command", where a missing value is an error; with other
    // actions it is ignored.
    std::optional<std::string> command;
};

struct ShowAddDownloadPopupArgs
{
    std::optional<std::string> url;
};

// The empty tuple gives the reader no keys to look for.
template<>
struct ArgFields<NoArgs>
{
    static auto constexpr fields = std::tuple{};
};

// The text is the key in the payload and the pointer names the member that receives the value. The
// member can be renamed freely, but a new key breaks the callers that send the old one.
template<>
struct ArgFields<IdArgs>
{
    static auto constexpr fields = std::tuple{arg::text("id", &IdArgs::id)};
};

template<>
struct ArgFields<PathArgs>
{
    static auto constexpr fields = std::tuple{arg::text("path", &PathArgs::path)};
};

// The reader of a nested record is a template argument, so it has to be a function known at
// compile time; the text after the key names the record's type.
template<>
struct ArgFields<AddDownloadArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("url", &AddDownloadArgs::url),
        arg::text("destination", &AddDownloadArgs::destination),
        arg::text("queue_id", &AddDownloadArgs::queue_id),
        arg::optional_text("category_id", &AddDownloadArgs::category_id),
        arg::optional_record<&types::probed_info_from_value>("probed_info",
                                                             "ProbedInfo",
                                                             &AddDownloadArgs::probed_info),
        arg::optional_boolean("start_later", &AddDownloadArgs::start_later),
        arg::optional_text("cookies", &AddDownloadArgs::cookies),
    };
};

template<>
struct ArgFields<AddDownloadsBatchArgs>
{
    // Here the record reader yields a vector, which shows that arg::record fits any member type
    // its reader function returns, not just a single struct.
    static auto constexpr fields = std::tuple{
        arg::record<&batch_download_requests_from_value>("downloads",
                                                         "array of BatchDownloadRequest",
                                                         &AddDownloadsBatchArgs::downloads),
        arg::text("destination", &AddDownloadsBatchArgs::destination),
        arg::text("queue_id", &AddDownloadsBatchArgs::queue_id),
        arg::optional_text("category_id", &AddDownloadsBatchArgs::category_id),
        arg::optional_boolean("start_immediately", &AddDownloadsBatchArgs::start_immediately),
    };
};

template<>
struct ArgFields<StartMediaDownloadArgs>
{
    // The index has a reader of its own because the member is a std::size_t, while the entries
    // around it are texts and a boolean.
    static auto constexpr fields = std::tuple{
        arg::text("master_url", &StartMediaDownloadArgs::master_url),
        arg::text("protocol", &StartMediaDownloadArgs::protocol),
        arg::optional_index("variant_index", &StartMediaDownloadArgs::variant_index),
        arg::optional_text("filename", &StartMediaDownloadArgs::filename),
        arg::optional_text("page_title", &StartMediaDownloadArgs::page_title),
        arg::optional_text("cookies", &StartMediaDownloadArgs::cookies),
        arg::optional_text("referrer", &StartMediaDownloadArgs::referrer),
        arg::optional_boolean("start_later", &StartMediaDownloadArgs::start_later),
    };
};

template<>
struct ArgFields<ProbeLinksArgs>
{
    static auto constexpr fields = std::tuple{arg::text_list("urls", &ProbeLinksArgs::urls)};
};

template<>
struct ArgFields<UpdateDownloadArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &UpdateDownloadArgs::id),
        arg::record<&types::download_updates_from_value>("updates", "DownloadUpdates", &UpdateDownloadArgs::updates),
    };
};

template<>
struct ArgFields<DeleteDownloadArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &DeleteDownloadArgs::id),
        arg::boolean("delete_file", &DeleteDownloadArgs::delete_file),
    };
};

template<>
struct ArgFields<CreateQueueArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("name", &CreateQueueArgs::name),
        arg::record<&types::queue_options_from_json>("options", "QueueOptions", &CreateQueueArgs::options),
    };
};

template<>
struct ArgFields<UpdateQueueArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &UpdateQueueArgs::id),
        arg::record<&types::queue_options_from_json>("options", "QueueOptions", &UpdateQueueArgs::options),
    };
};

template<>
struct ArgFields<UpdateSettingsArgs>
{
    static auto constexpr fields = std::tuple{
        arg::record<&types::settings_from_value>("settings", "Settings", &UpdateSettingsArgs::settings),
    };
};

// Both add_credential and update_credential use this struct, so neither has a separate id
// argument.
template<>
struct ArgFields<CredentialArgs>
{
    static auto constexpr fields = std::tuple{
        arg::record<&types::site_credential_from_json>("credential", "SiteCredential", &CredentialArgs::credential),
    };
};

template<>
struct ArgFields<ImportDataArgs>
{
    static auto constexpr fields = std::tuple{arg::text("data", &ImportDataArgs::data)};
};

template<>
struct ArgFields<MoveDownloadFileArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("id", &MoveDownloadFileArgs::id),
        arg::text("new_destination", &MoveDownloadFileArgs::new_destination),
    };
};

template<>
struct ArgFields<ExecutePostActionArgs>
{
    static auto constexpr fields = std::tuple{
        arg::text("action", &ExecutePostActionArgs::action),
        arg::optional_text("command", &ExecutePostActionArgs::command),
    };
};

template<>
struct ArgFields<ShowAddDownloadPopupArgs>
{
    static auto constexpr fields = std::tuple{arg::optional_text("url", &ShowAddDownloadPopupArgs::url)};
};

} // namespace corvantile::desktop
