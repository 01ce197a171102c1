#include "core/storage/path_equality.hpp"

#include <string_view>
#include <utility>

namespace corvantile::storage {

namespace {

// Walks the components that count: a leading "/" (as its own component), then every non-empty part except "."
// parts that are not the first component.
class Components
{
public:
    explicit Components(std::string_view text) noexcept
        : text_(text)
    {}

    // The next component, or false at the end.
    bool next(std::string_view& component) noexcept
    {
        if (first_ && !text_.empty() && text_.front() == '/') {
            first_ = false;
            component = "/";
            return true;
        }
        while (!text_.empty()) {
            auto const slash = text_.find('/');
            auto const part = text_.substr(0, slash);
            text_ = slash == std::string_view::npos ? std::string_view{} : text_.substr(slash + 1);
            auto const was_first = std::exchange(first_, false);
            if (part.empty() || (part == "." && !was_first)) {
                continue;
            }
            component = part;
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    bool first_ = true;
};

} // namespace

bool same_path(std::filesystem::path const& a, std::filesystem::path const& b)
{
    auto left = Components{a.native()};
    auto right = Components{b.native()};
    auto left_part = std::string_view{};
    auto right_part = std::string_view{};
    while (true) {
        auto const has_left = left.next(left_part);
        auto const has_right = right.next(right_part);
        if (has_left != has_right) {
            return false;
        }
        if (!has_left) {
            return true;
        }
        if (left_part != right_part) {
            return false;
        }
    }
}

} // namespace corvantile::storage
