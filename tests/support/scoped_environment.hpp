#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {

// Sets environment variables for one test and restores them afterwards; the proxy variables the client reads are
// cleared first so that the machine's own settings cannot leak into a test.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> const& values);
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;
    ScopedEnvironment(ScopedEnvironment&&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment&&) = delete;
    ~ScopedEnvironment();

private:
    void set(std::string const& name, std::optional<std::string> const& value);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace corvantile::test
