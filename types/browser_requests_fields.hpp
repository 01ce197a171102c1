/*
 * Compile-time tables that pair each key of the extension's request records with a pointer to the
 * member holding its value. Generic code walks a table instead of naming members, as debug_form
 * does through for_each_field, so one routine serves every described record. The tables work
 * together through the member types: a MediaDownloadRequest leads through media to its variants,
 * which is how an error path such as media.variants[0].url arises.
 */
#pragma once

#include "types/browser_requests.hpp"
#include "types/record_fields.hpp"

namespace corvantile::types {

// The fields of the browser extension's request records, in declared order (the element order of the
// array form).

template<>
struct RecordFields<MediaVariant>
{
    // The log form prints this in front of the braces, as in MediaVariant { url: ... }.
    static auto constexpr name = std::string_view{"MediaVariant"};
    // Position carries meaning in the array form: url is element 0 and width element 2, so
    // inserting or moving an entry changes how existing arrays are read. audio_only is the one
    // entry here that brings its own fallback value, false.
    static auto constexpr fields = std::tuple{
        field("url", &MediaVariant::url),
        field("label", &MediaVariant::label),
        field("width", &MediaVariant::width),
        field("height", &MediaVariant::height),
        field("bandwidth", &MediaVariant::bandwidth),
        field("codecs", &MediaVariant::codecs),
        field("audio_only", &MediaVariant::audio_only, [] { return false; }),
        field("estimated_size", &MediaVariant::estimated_size),
    };
};

template<>
struct RecordFields<DetectedMedia>
{
    static auto constexpr name = std::string_view{"DetectedMedia"};
    static auto constexpr fields = std::tuple{
        field("id", &DetectedMedia::id),
        field("page_url", &DetectedMedia::page_url),
        field("page_title", &DetectedMedia::page_title),
        field("master_url", &DetectedMedia::master_url),
        field("protocol", &DetectedMedia::protocol),
        field("variants", &DetectedMedia::variants),
        field("mime_type", &DetectedMedia::mime_type),
        field("filename", &DetectedMedia::filename),
        field("duration", &DetectedMedia::duration),
        field("thumbnail", &DetectedMedia::thumbnail),
        field("cookies", &DetectedMedia::cookies),
        field("referrer", &DetectedMedia::referrer),
    };
};

template<>
struct RecordFields<MediaDownloadRequest>
{
    static auto constexpr name = std::string_view{"MediaDownloadRequest"};
    // A member left out of this tuple is invisible to code that walks the table, so a new member
    // needs an entry here too.
    static auto constexpr fields = std::tuple{
        field("media", &MediaDownloadRequest::media),
        field("variant_index", &MediaDownloadRequest::variant_index),
        field("output_filename", &MediaDownloadRequest::output_filename),
        field("queue_id", &MediaDownloadRequest::queue_id),
    };
};

template<>
struct RecordFields<ShowDialogRequest>
{
    static auto constexpr name = std::string_view{"ShowDialogRequest"};
    // The order is not shared with DetectedMedia: here referrer comes before cookies, there it
    // comes after them.
    static auto constexpr fields = std::tuple{
        field("url", &ShowDialogRequest::url),
        field("referrer", &ShowDialogRequest::referrer),
        field("filename", &ShowDialogRequest::filename),
        field("cookies", &ShowDialogRequest::cookies),
    };
};

template<>
struct RecordFields<ShowBatchDialogRequest>
{
    static auto constexpr name = std::string_view{"ShowBatchDialogRequest"};
    static auto constexpr fields = std::tuple{
        field("urls", &ShowBatchDialogRequest::urls),
        field("referrer", &ShowBatchDialogRequest::referrer),
    };
};

} // namespace corvantile::types
