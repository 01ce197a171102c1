/*
 * Reduces a listed variant to four remembered fields, finds it again in a later listing by
 * comparing exactly those fields, and spells them as a one-line key. A difference in anything else
 * the variant holds affects neither the match nor the key.
 */
#include "core/media/variant_memory.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvantile::media {

storage::RememberedVariant remember_variant(types::MediaVariant const& variant)
{
    return storage::RememberedVariant{variant.label, variant.height, variant.bandwidth, variant.codecs};
}

types::MediaVariant const* find_remembered_variant(std::vector<types::MediaVariant> const& variants,
                                                   storage::RememberedVariant const& remembered)
{
    auto const found = std::find_if(variants.begin(), variants.end(), [&](types::MediaVariant const& variant) {
        return remember_variant(variant) == remembered;
    });
    // The result points into the caller's vector, so it is valid only while that vector lives and
    // is not reallocated.
    return found != variants.end() ? &*found : nullptr;
}

std::string variant_key(storage::RememberedVariant const& variant)
{
    // An absent field becomes null, which keeps it apart from a 0 or an empty text in the key.
    auto const optional = [](auto const& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
    // A JSON array escapes line breaks, so the key stays on one line whatever the label holds.
    return nlohmann::json::array(
               {variant.label, optional(variant.height), optional(variant.bandwidth), optional(variant.codecs)})
        .dump();
}

} // namespace corvantile::media
