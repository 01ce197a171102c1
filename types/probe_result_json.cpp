/*
 * Writes probe results as JSON through the generic record writer.
 */
#include "types/probe_result_json.hpp"

#include "types/json/record_json.hpp"
#include "types/probe_result_fields.hpp"

namespace corvantile::types {

std::string probe_result_to_json(ProbeResult const& result)
{
    // ProbeResult has no path member, so there is no write failure to report.
    return json::write_pathless_text(result);
}

std::string probe_results_to_json(std::vector<ProbeResult> const& results)
{
    return json::write_pathless_text(results);
}

} // namespace corvantile::types
