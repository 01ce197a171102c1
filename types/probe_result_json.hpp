#pragma once

#include "types/probe_result.hpp"

#include <string>
#include <vector>

namespace corvantile::types {

// The JSON form of ProbeResult: one compact object with its eight keys in field order, absent values as null.
// Writing cannot fail.

[[nodiscard]] std::string probe_result_to_json(ProbeResult const& result);

// A compact array of them (the answer of probe_links).
[[nodiscard]] std::string probe_results_to_json(std::vector<ProbeResult> const& results);

} // namespace corvantile::types
