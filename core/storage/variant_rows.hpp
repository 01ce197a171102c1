#pragma once

#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::storage {

// The quality variant a streaming download was started with, remembered so that a later start takes the same
// one. A variant is known again by what describes it, not by its URL: URLs carry tokens that change from one
// listing to the next, and the variants of a DASH manifest all share the manifest's link.
struct RememberedVariant
{
    std::string label;
    std::optional<std::uint32_t> height{};
    std::optional<std::uint64_t> bandwidth{}; // bits per second
    std::optional<std::string> codecs{};

    friend bool operator==(RememberedVariant const&, RememberedVariant const&) = default;
};

// The table of remembered variants, one row per streaming download, removed with its download (ON DELETE
// CASCADE). Created by the migrations; the `Download` record and its JSON form know nothing of it.
inline auto constexpr DownloadVariantsTable =
    std::string_view{"CREATE TABLE IF NOT EXISTS download_variants (\n"
                     "    download_id TEXT PRIMARY KEY,\n"
                     "    label TEXT NOT NULL,\n"
                     "    height INTEGER,\n"
                     "    bandwidth INTEGER,\n"
                     "    codecs TEXT,\n"
                     "    FOREIGN KEY (download_id) REFERENCES downloads(id) ON DELETE CASCADE\n"
                     ")"};

// Replaces the download's remembered variant. The download's row must exist (Database otherwise).
[[nodiscard]] boost::asio::awaitable<types::Result<void>>
save_download_variant(Persistence persistence, types::Uuid id, RememberedVariant variant);

// None when the download has no remembered variant.
[[nodiscard]] boost::asio::awaitable<types::Result<std::optional<RememberedVariant>>>
get_download_variant(Persistence persistence, types::Uuid id);

} // namespace corvantile::storage
