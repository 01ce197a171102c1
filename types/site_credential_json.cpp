#include "types/site_credential_json.hpp"

#include "types/json/record_json.hpp"
#include "types/site_credential_fields.hpp"

namespace corvantile::types {
namespace {

// A login holds no path, so writing it cannot fail.
template<class Value>
std::string compact_text(Value const& value)
{
    auto context = json::WriteContext{};
    return json::dump_compact(json::JsonCodec<Value>::write(value, context));
}

} // namespace

std::string site_credential_to_json(SiteCredential const& credential)
{
    return compact_text(credential);
}

std::string site_credentials_to_json(std::vector<SiteCredential> const& credentials)
{
    return compact_text(credentials);
}

ReadResult<SiteCredential> site_credential_from_json(nlohmann::json const& value)
{
    return json::read_from_value<SiteCredential>(value);
}

} // namespace corvantile::types
