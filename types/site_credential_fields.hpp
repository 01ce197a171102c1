/*
 * Maps each key of a saved login to its member for the readers and writers. Only protocol and
 * enabled have a default function to use when the key is absent.
 */
#pragma once

#include "types/record_fields.hpp"
#include "types/site_credential.hpp"

namespace corvantile::types {

// The fields of SiteCredential, in declared order (JSON keys and database columns alike).
template<>
struct RecordFields<SiteCredential>
{
    static auto constexpr name = std::string_view{"SiteCredential"};
    // last_used_at and notes are optional members, so they may be missing without a default.
    static auto constexpr fields = std::tuple{
        field("id", &SiteCredential::id),
        field("domain", &SiteCredential::domain),
        field("protocol", &SiteCredential::protocol, [] { return std::string{AnyProtocol}; }),
        field("username", &SiteCredential::username),
        field("password", &SiteCredential::password),
        field("enabled", &SiteCredential::enabled, [] { return true; }),
        field("created_at", &SiteCredential::created_at),
        field("last_used_at", &SiteCredential::last_used_at),
        field("notes", &SiteCredential::notes),
    };
};

} // namespace corvantile::types
