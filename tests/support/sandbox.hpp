#pragma once

#include <filesystem>

namespace corvantile::test {

// A fresh temporary folder for one test, removed with everything in it when the Sandbox goes.
class Sandbox
{
public:
    Sandbox();
    Sandbox(Sandbox const&) = delete;
    Sandbox& operator=(Sandbox const&) = delete;
    Sandbox(Sandbox&&) = delete;
    Sandbox& operator=(Sandbox&&) = delete;
    ~Sandbox();

    [[nodiscard]] std::filesystem::path const& path() const noexcept { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::filesystem::path const& relative) const
    {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

} // namespace corvantile::test
