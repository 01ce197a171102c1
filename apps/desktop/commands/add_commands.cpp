/*
 * Runs the page's add and probe commands: each awaits a lease on the core, hands it requests built
 * from the arguments and renders the outcome as JSON text. The adding commands check folder,
 * identifiers or protocol before they ask for the lease, so a call refused there never reaches the
 * core. A failure that concerns the whole call returns as a CommandError, while the batch and the
 * probe deal with a failing link on its own and go on with the rest.
 */
#include "apps/desktop/commands/add_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/identifier.hpp"
#include "core/core.hpp"
#include "core/log/log.hpp"
#include "core/url/url.hpp"
#include "types/debug_form.hpp"
#include "types/download_json.hpp"
#include "types/probe_result_json.hpp"

#include <cstddef>
#include <vector>

namespace corvantile::desktop {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::commands"};

// The folder's queue and category of an add; read before the core is taken, so a malformed one adds nothing.
struct Placement
{
    types::Uuid queue_id;
    std::optional<types::Uuid> category_id;
};

// The queue is required and read first, so when both identifiers are malformed the queue's error
// is returned. An absent category stays nullopt; a malformed one fails the whole read instead of
// being dropped.
CommandResult<Placement> read_placement(std::string const& queue_id, std::optional<std::string> const& category_id)
{
    auto queue = read_identifier(queue_id);
    if (!queue) {
        return queue.error();
    }
    auto placement = Placement{*queue, std::nullopt};
    if (category_id) {
        auto category = read_identifier(*category_id);
        if (!category) {
            return category.error();
        }
        placement.category_id = *category;
    }
    return placement;
}

// Called once the core has accepted the download: a serialization error here fails the answer but
// does not undo the add.
CommandResult<Answer> download_answer(types::Download const& download)
{
    auto text = types::download_to_json(download);
    if (!text) {
        return core_failure(types::CoreError::Serialization{text.error().message});
    }
    return Answer{std::move(*text)};
}

types::ProbeResult failed_probe(std::string url, std::string reason)
{
    auto result = types::ProbeResult{};
    result.url = std::move(url);
    result.filename = "unknown";
    result.error = std::move(reason);
    return result;
}

// Both references must outlive this coroutine; add_download awaits it directly, which keeps its
// own args alive in its frame. Since args is const here, its values are copied into the request.
boost::asio::awaitable<CommandResult<Answer>> add_streaming_link(CommandContext const& context,
                                                                 AddDownloadArgs const& args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto request = core::MediaStartRequest{};
    request.master_url = args.url;
    // Only the filename is taken from the probed information; without one the request keeps its
    // default.
    if (args.probed_info && args.probed_info->filename) {
        request.filename = *args.probed_info->filename; // the media start applies its own naming rules
    }
    request.cookies = args.cookies;
    // An absent start_later counts as false, so the download starts at once; only an explicit true
    // gives start_now = false.
    request.start_now = !args.start_later.value_or(false);
    auto const started = co_await lease->core().start_media_download(std::move(request));
    if (!started) {
        co_return core_failure(started.error());
    }
    co_return download_answer(*started);
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> add_download(CommandContext const& context, AddDownloadArgs args)
{
    CV_LOG_INFO(LogTarget, "[add_download] URL={} start_later={}", url::redacted_link(args.url),
                types::debug_form(args.start_later));
    // Comes before the streaming branch, so a refused folder also stops a streaming link, although
    // the media start is never given the folder.
    if (auto checked = core::check_destination_folder(args.destination); !checked) {
        co_return core_failure(checked.error());
    }
    // Has to stay ahead of read_placement: a streaming link is accepted even when its queue or
    // category identifier is malformed.
    if (core::is_streaming_link(args.url)) {
        co_return co_await add_streaming_link(context, args);
    }
    auto const placement = read_placement(args.queue_id, args.category_id);
    if (!placement) {
        co_return placement.error();
    }
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto request = core::AddDownloadRequest{};
    // From here on the members of args are moved out, so nothing below may read them again.
    request.url = std::move(args.url);
    request.destination = std::move(args.destination);
    request.queue_id = placement->queue_id;
    request.category_id = placement->category_id;
    request.cookies = std::move(args.cookies);
    request.start_now = !args.start_later.value_or(false);
    request.probed = std::move(args.probed_info);
    auto const added = co_await lease->core().add_download(std::move(request));
    if (!added) {
        co_return core_failure(added.error());
    }
    co_return download_answer(*added);
}

boost::asio::awaitable<CommandResult<Answer>> add_downloads_batch(CommandContext const& context,
                                                                  AddDownloadsBatchArgs args)
{
    // One folder and one placement serve every link, so a failure in either refuses the batch
    // before any link is added.
    if (auto checked = core::check_destination_folder(args.destination); !checked) {
        co_return core_failure(checked.error());
    }
    auto const placement = read_placement(args.queue_id, args.category_id);
    if (!placement) {
        co_return placement.error();
    }
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto requests = std::vector<core::AddDownloadRequest>{};
    requests.reserve(args.downloads.size());
    for (auto& entry : args.downloads) {
        auto request = core::AddDownloadRequest{};
        // Copied, not moved: the warning below still needs this link after the requests have been
        // handed over. The destination is copied because each request needs its own.
        request.url = entry.url;
        request.destination = args.destination;
        request.queue_id = placement->queue_id;
        request.category_id = placement->category_id;
        // The default is the reverse of add_download's: an absent start_immediately gives false,
        // so a batch starts only when asked to.
        request.start_now = args.start_immediately.value_or(false);
        request.probed = std::move(entry.probed_info);
        requests.push_back(std::move(request));
    }
    auto outcomes = co_await lease->core().add_downloads(std::move(requests));
    auto added = std::vector<types::Download>{};
    added.reserve(outcomes.size());
    // Outcomes are paired with links by position, which relies on add_downloads returning one per
    // request in the same order. If the second of three links is refused, the answer holds the
    // first and third, so positions in the answer need not match those in the call.
    for (auto i = std::size_t{0}; i < outcomes.size(); ++i) {
        if (!outcomes[i]) {
            CV_LOG_WARN(LogTarget, "Failed to add download {}: {}", url::redacted_link(args.downloads[i].url),
                        types::to_string(outcomes[i].error()));
            continue;
        }
        added.push_back(std::move(*outcomes[i]));
    }
    // Even when every link was refused the command succeeds, with an empty list.
    auto text = types::downloads_to_json(added);
    if (!text) {
        co_return core_failure(types::CoreError::Serialization{text.error().message});
    }
    co_return Answer{std::move(*text)};
}

boost::asio::awaitable<CommandResult<Answer>> start_media_download(CommandContext const& context,
                                                                   StartMediaDownloadArgs args)
{
    CV_LOG_INFO(LogTarget, "[start_media_download] protocol={} variant={} start_later={}", args.protocol,
                types::debug_form(args.variant_index), types::debug_form(args.start_later));
    // The comparison is exact, so "HLS" is refused. The protocol serves only as this gate and is
    // not passed on to the core.
    if (args.protocol != "hls" && args.protocol != "dash") {
        co_return CommandError{fmt::format("Unsupported media protocol: {}", args.protocol)};
    }
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto request = core::MediaStartRequest{};
    request.master_url = std::move(args.master_url);
    request.variant_index = args.variant_index;
    request.filename = std::move(args.filename);
    request.page_title = std::move(args.page_title);
    request.cookies = std::move(args.cookies);
    request.referrer = std::move(args.referrer);
    request.start_now = !args.start_later.value_or(false);
    auto const started = co_await lease->core().start_media_download(std::move(request));
    if (!started) {
        co_return core_failure(started.error());
    }
    co_return download_answer(*started);
}

boost::asio::awaitable<CommandResult<Answer>> probe_links(CommandContext const& context, ProbeLinksArgs args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto results = std::vector<types::ProbeResult>{};
    results.reserve(args.urls.size());
    // Each probe is awaited before the next begins, so waiting times add up, and the one lease is
    // held for the whole loop.
    for (auto& text : args.urls) {
        auto link = url::Url::parse(text);
        if (!link) {
            results.push_back(failed_probe(std::move(text), "Invalid URL"));
            continue;
        }
        auto probed = co_await lease->core().probe_url(std::move(*link));
        if (!probed) {
            // The parsed link has been moved into the probe by now, so the entry is built from the
            // text as the page sent it.
            results.push_back(failed_probe(std::move(text), types::to_string(probed.error())));
            continue;
        }
        results.push_back(std::move(*probed));
    }
    co_return Answer{types::probe_results_to_json(results)};
}

} // namespace corvantile::desktop
