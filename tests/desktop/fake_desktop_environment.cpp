#include "tests/desktop/fake_desktop_platform.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {
namespace {

// Every test of this program runs with recording desktop actions in place of the system's, so that no command a
// test calls (the examples of docs/commands.md among them) can open a window or suspend or power off the machine.
// The tests that start real programs or make real D-Bus calls build their own launcher or client.
class FakeDesktopEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { platform::replace_system_desktop_actions(FakeDesktop{}.actions); }
};

[[maybe_unused]] auto* const installed = ::testing::AddGlobalTestEnvironment(new FakeDesktopEnvironment);

} // namespace
} // namespace corvantile::test
