#pragma once

#include "core/storage/variant_rows.hpp"
#include "types/media_variant.hpp"

#include <string>
#include <vector>

namespace corvantile::media {

// Variant memory: how a streaming download knows its variant again in a new listing.

// What is remembered of a listed variant: its label, height, bandwidth and codecs.
[[nodiscard]] storage::RememberedVariant remember_variant(types::MediaVariant const& variant);

// The first listed variant that the remembered one describes (all four fields equal, absent equal to absent), or
// nullptr when none does any more.
[[nodiscard]] types::MediaVariant const* find_remembered_variant(std::vector<types::MediaVariant> const& variants,
                                                                 storage::RememberedVariant const& remembered);

// One line of text that names the variant, for the marker of a segment folder.
[[nodiscard]] std::string variant_key(storage::RememberedVariant const& variant);

} // namespace corvantile::media
