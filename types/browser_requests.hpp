#pragma once

#include "types/enum_table.hpp"
#include "types/media_variant.hpp"
#include "types/uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::types {

// The records that the browser extension sends in request bodies: ShowDialogRequest, ShowBatchDialogRequest
// and MediaDownloadRequest with its DetectedMedia, MediaVariant (media_variant.hpp) and MediaProtocol. They are only
// read, never written; texts are taken as they come (only `queue_id` is checked, as an identifier), and `variant_index`
// is not compared with the length of `variants`. Readers: browser_requests_json.hpp.

enum class MediaProtocol
{
    Direct,
    Hls,
    Dash,
};

template<>
struct EnumTable<MediaProtocol>
{
    static auto constexpr rows = std::array{
        EnumRow<MediaProtocol>{MediaProtocol::Direct, "direct", "Direct"},
        EnumRow<MediaProtocol>{MediaProtocol::Hls, "hls", "Hls"},
        EnumRow<MediaProtocol>{MediaProtocol::Dash, "dash", "Dash"},
    };
};

struct DetectedMedia
{
    std::string id; // the extension's own identifier, any text
    std::string page_url;
    std::optional<std::string> page_title;
    std::string master_url;
    MediaProtocol protocol = MediaProtocol::Direct;
    std::vector<MediaVariant> variants;
    std::optional<std::string> mime_type;
    std::optional<std::string> filename;
    std::optional<double> duration; // as the extension reports it
    std::optional<std::string> thumbnail;
    std::optional<std::string> cookies;
    std::optional<std::string> referrer;

    friend bool operator==(DetectedMedia const&, DetectedMedia const&) = default;
};

struct MediaDownloadRequest
{
    DetectedMedia media;
    std::optional<std::uint64_t> variant_index;
    std::optional<std::string> output_filename;
    std::optional<Uuid> queue_id;

    friend bool operator==(MediaDownloadRequest const&, MediaDownloadRequest const&) = default;
};

struct ShowDialogRequest
{
    std::string url;
    std::optional<std::string> referrer;
    std::optional<std::string> filename;
    std::optional<std::string> cookies;

    friend bool operator==(ShowDialogRequest const&, ShowDialogRequest const&) = default;
};

struct ShowBatchDialogRequest
{
    std::vector<std::string> urls;
    std::optional<std::string> referrer;

    friend bool operator==(ShowBatchDialogRequest const&, ShowBatchDialogRequest const&) = default;
};

} // namespace corvantile::types
