/*
 * Builds sample records in layers: a base function fills a record from literals, and its variants
 * call it and overwrite only what sets them apart. Every download starts from queued_download, so
 * a change there reaches the other four, and completed_download passes through
 * downloading_download as well. The run-command queue starts from the nightly one in the same way,
 * and the used login from the plain one. Texts for ids and times go through parsers whose results
 * are unwrapped with value(), so each literal must be valid. The functions return values and share
 * only constants, so a caller may change its copy.
 */
#include "tests/desktop/contract_samples.hpp"

#include "types/time_of_day.hpp"

namespace corvantile::test::contract {

namespace {

auto constexpr CreatedAt = std::string_view{"2024-05-01T09:30:00Z"};
auto constexpr Link = std::string_view{"https://files.example.com/iso/debian-12.iso"};
auto constexpr Downloads = std::string_view{"/home/ana/Downloads"};
// The size halves evenly twice: Half is 2097152 and Half / 2 is 1048576. The segment ranges and
// progress counts below are derived from these two constants.
auto constexpr FileSize = std::uint64_t{4194304};
auto constexpr Half = FileSize / 2;

types::TimeOfDay time_of_day(std::string_view text)
{
    return types::parse_time_of_day(text).value();
}

} // namespace

types::Uuid uuid(std::string_view text)
{
    return types::parse_uuid(text).value();
}

types::UtcTime utc(std::string_view text)
{
    return types::parse_utc_time(text).value();
}

types::Download queued_download()
{
    // Whatever id, file name, status and creation time new_download chose are replaced below, so
    // the record does not depend on them.
    auto download = types::new_download(std::string{Link}, Downloads, types::nil_uuid());
    download.id = uuid(DownloadIdText);
    download.filename = "debian-12.iso";
    download.status = types::DownloadStatus::Queued;
    download.created_at = utc(CreatedAt);
    return download;
}

types::Download downloading_download()
{
    auto download = queued_download();
    download.final_url = "https://mirror.example.net/debian-12.iso";
    download.size = FileSize;
    // Must equal the sum of the progress in the two segments below: 1048576 + 65536 = 1114112.
    download.downloaded = Half / 2 + 65536;
    download.status = types::DownloadStatus::Downloading;
    // Range ends are inclusive, so the segments meet without overlap: the first covers 0 to
    // 2097151, the second 2097152 to 4194303.
    download.segments = {
        types::Segment{0, 0, Half - 1, Half / 2, false},
        types::Segment{1, Half, FileSize - 1, 65536, false},
    };
    return download;
}

types::Download unknown_size_download()
{
    auto download = queued_download();
    download.id = uuid("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d");
    download.url = "https://stream.example.com/live/feed";
    download.final_url = "https://cdn.example.com/live/feed";
    download.filename = "feed";
    download.downloaded = 1048576;
    download.status = types::DownloadStatus::Paused;
    // With an open end the segment's length is unknown. Its progress, 1048576, is also the
    // download's total above, so the two change together.
    download.segments = {types::Segment{0, 0, types::Segment::OpenEnd, 1048576, false}};
    download.queue_id = uuid(QueueIdText);
    download.category_id = uuid("6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b");
    download.color = "#ff8800";
    download.error = "Network error: connection reset";
    download.speed_limit = 262144;
    download.created_at = utc("2024-05-01T09:30:00.125Z");
    download.retry_count = 2;
    download.cookies = "sid=1";
    return download;
}

types::Download media_download()
{
    auto download = queued_download();
    download.id = uuid("5e1f3a7c-9b2d-4c6e-8f0a-1b3d5f7a9c2e");
    download.url = "https://media.example.com/lectures/42/master.m3u8";
    download.filename = "Lecture 42.mp4";
    download.destination = "/home/ana/Downloads/Corvantile Downloader";
    download.status = types::DownloadStatus::Downloading;
    download.cookies = "session=abc";
    return download;
}

types::Download completed_download()
{
    // The final address, size and creation time come from the downloading sample. Progress, status
    // and segments have to be replaced together, or the record would contradict itself.
    auto download = downloading_download();
    download.id = uuid("2c4e6a8b-0d1f-4a3c-8e5b-7d9f1b3d5e7a");
    download.filename = "debian-12 (1).iso";
    download.downloaded = FileSize;
    download.status = types::DownloadStatus::Completed;
    // Both halves are full, 2097152 + 2097152 = 4194304, which matches the total and the size.
    download.segments = {
        types::Segment{0, 0, Half - 1, Half, true},
        types::Segment{1, Half, FileSize - 1, Half, true},
    };
    download.completed_at = utc("2024-05-01T09:31:07Z");
    return download;
}

types::Queue default_queue()
{
    // The creation time is passed in, so the clock has no part in it.
    return types::default_queue(utc(CreatedAt));
}

types::Queue nightly_queue()
{
    auto queue = types::Queue{};
    // The same id is the queue_id of unknown_size_download, so that download belongs to this
    // queue.
    queue.id = uuid(QueueIdText);
    queue.name = "Nightly";
    queue.color = "#4f7cff";
    queue.max_concurrent = 2;
    queue.speed_limit = 1048576;
    queue.segment_count = 8;
    queue.schedule = types::Schedule{
        true, time_of_day("01:00:00"), time_of_day("06:00:00"), {types::Weekday::Mon, types::Weekday::Fri}};
    queue.post_action = types::PostAction{types::PostActionKind::Shutdown, {}};
    queue.created_at = utc(CreatedAt);
    return queue;
}

types::Queue run_command_queue()
{
    auto queue = nightly_queue();
    queue.icon = "moon";
    // Clears the 1048576 and 8 inherited from the nightly queue, so this sample shows both limits
    // as absent. Its id, name, color and concurrency stay the same.
    queue.speed_limit.reset();
    queue.segment_count.reset();
    // Besides being off, the schedule has a start without an end and an empty list of days.
    queue.schedule = types::Schedule{false, time_of_day("01:00:00"), std::nullopt, {}};
    queue.post_action = types::PostAction::run_command("notify-send done");
    return queue;
}

types::Settings default_settings()
{
    return types::default_settings(std::filesystem::path{Downloads});
}

types::Settings full_settings()
{
    // Starts from a plain Settings, not from default_settings, so a field added to the type keeps
    // its initial value here until this function sets it.
    auto settings = types::Settings{};
    settings.default_download_path = "~/Downloads/Corvantile Downloader";
    settings.max_concurrent_downloads = 6;
    settings.default_segments = 8;
    settings.global_speed_limit = 1048576;
    settings.theme = types::Theme::Dark;
    settings.dev_mode = true;
    settings.minimize_to_tray = false;
    settings.start_on_boot = true;
    settings.browser_integration_port = 65535;
    settings.remember_last_path = false;
    settings.max_retries = 0;
    settings.retry_delay_seconds = 5;
    settings.proxy = types::ProxySettings{
        "manual", "http://proxy.example:3128", "http://proxy.example:3129", "localhost", "ana", "hunter2"};
    settings.temp_storage = types::TempStorageSettings{"custom", "/var/tmp/corvantile"};
    settings.language = "ar";
    settings.font = "Noto Kufi Arabic";
    return settings;
}

types::SiteCredential credential()
{
    auto login = types::SiteCredential{};
    login.id = uuid(CredentialIdText);
    login.domain = "files.example.com";
    login.protocol = std::string{types::AnyProtocol};
    login.username = "ana";
    login.password = "secret";
    login.created_at = utc(CreatedAt);
    return login;
}

types::SiteCredential used_credential()
{
    auto login = credential();
    login.domain = "*.example.com";
    login.protocol = "https";
    login.last_used_at = utc("2024-05-02T10:00:00Z");
    login.notes = "work";
    return login;
}

types::ProbeResult probed_file()
{
    // The values are positional: a field inserted in ProbeResult shifts those after it, and
    // neighbours of compatible types would still compile.
    return types::ProbeResult{std::string{Link},
                              "https://mirror.example.net/debian-12.iso",
                              "debian-12.iso",
                              FileSize,
                              "application/x-iso9660-image",
                              true,
                              std::nullopt,
                              false};
}

types::ProbeResult unprobed_link()
{
    return types::ProbeResult{"https://files.example.com/private/report.pdf",
                              std::nullopt,
                              "report.pdf",
                              std::nullopt,
                              std::nullopt,
                              false,
                              "Authentication required",
                              true};
}

} // namespace corvantile::test::contract
