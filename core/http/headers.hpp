#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::http {

// Headers: the header fields of one response in the order received, repeated names kept. Lookups ignore the case
// of the name. Values have their surrounding blanks removed.
class Headers
{
public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value);
    void clear() noexcept { fields_.clear(); }

    // The first value of `name`, if any.
    [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const noexcept;
    // Every value of `name`, in order.
    [[nodiscard]] std::vector<std::string_view> get_all(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const noexcept { return get(name).has_value(); }

    [[nodiscard]] std::vector<Field> const& fields() const noexcept { return fields_; }
    [[nodiscard]] bool empty() const noexcept { return fields_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return fields_.size(); }

private:
    std::vector<Field> fields_;
};

// ASCII case-insensitive comparison of header names.
[[nodiscard]] bool header_name_equals(std::string_view a, std::string_view b) noexcept;

} // namespace corvantile::http
