/*
 * Fixes the text shown for each kind of CoreError and the way Result carries either a value or
 * such an error. The display texts are compared in full, so any change of wording fails here. The
 * Result tests cover values whose types resemble error payloads, a Result without a value type,
 * and the exception thrown when a failed one is asked for its value.
 */
#include "types/core_error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvantile::test {
namespace {

using types::CoreError;
using types::Result;

// Written in upper case on purpose of the checks below, which expect lower case in messages. It is
// parsed before the tests start and dereferenced unchecked, so the text must stay a valid
// identifier.
auto const Id = *types::parse_uuid("67E55044-10B1-426F-9247-BB680E5FE0C8");

struct DisplayCase
{
    CoreError error;
    char const* text;
};

// The IO text after the prefix comes from the standard library's message for the error code.
// AuthRequired shows the host and status but not the URL, so a URL that cannot be parsed still
// gives a usable message.
TEST(CoreError, DisplaysEveryVariantWithItsText)
{
    auto const cases = std::vector<DisplayCase>{
        {CoreError::Network{"connection refused"}, "Network error: connection refused"},
        {CoreError::io(std::make_error_code(std::errc::no_such_file_or_directory)),
         "IO error: No such file or directory"},
        {CoreError::NotFound{Id}, "Download not found: 67e55044-10b1-426f-9247-bb680e5fe0c8"},
        {CoreError::InvalidUrl{"htp:/x"}, "Invalid URL: htp:/x"},
        {CoreError::ResumeNotSupported{}, "Resume not supported for this download"},
        {CoreError::Database{"database is locked"}, "Database error: database is locked"},
        {CoreError::Cancelled{}, "Download was cancelled"},
        {CoreError::Paused{}, "Download was paused"},
        {CoreError::InvalidOperation{"Cannot delete default queue"}, "Invalid operation: Cannot delete default queue"},
        {CoreError::Serialization{"missing field `id`"}, "Serialization error: missing field `id`"},
        {CoreError::AlreadyExists{Id}, "Download already exists: 67e55044-10b1-426f-9247-bb680e5fe0c8"},
        {CoreError::Server{503, "Failed to download segment 2"}, "Server error: 503 - Failed to download segment 2"},
        {CoreError::AuthRequired{"files.example.com", "https://files.example.com/a.zip", 401},
         "Authentication required for files.example.com (HTTP 401)"},
        {CoreError::AuthRequired{"unknown", "not a url", 403}, "Authentication required for unknown (HTTP 403)"},
        {CoreError::Timeout{}, "Timeout"},
        {CoreError::Unknown{"Part file missing"}, "Unknown error: Part file missing"},
    };
    // Both ways of printing are checked because callers may use either, and they must not drift
    // apart.
    for (auto const& [error, text] : cases) {
        EXPECT_EQ(to_string(error), text);
        EXPECT_EQ(fmt::format("{}", error), text);
    }
}

TEST(CoreError, IoKeepsTheSystemErrorForCallersThatBranchOnIt)
{
    auto const error = CoreError::io(std::make_error_code(std::errc::permission_denied));
    ASSERT_TRUE(error.is<CoreError::Io>());
    // Comparing with std::errc asks whether the code is equivalent to that condition, so callers
    // need not know platform error numbers.
    EXPECT_EQ(error.get_if<CoreError::Io>()->code, std::errc::permission_denied);
}

TEST(CoreError, ResultCarriesValuesThatCouldBeMistakenForErrorPayloads)
{
    // A status code, a text and an identifier are all payloads of some variant; each must still be a value.
    auto const status = Result<std::uint16_t>{std::uint16_t{503}};
    auto const text = Result<std::string>{std::string{"Timeout"}};
    auto const id = Result<types::Uuid>{Id};
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*status, 503);
    EXPECT_EQ(*text, "Timeout");

    // A Result<void> has no value to hold, but its error is stored and queried as in the others.
    auto const failed = Result<void>{CoreError::Timeout{}};
    ASSERT_TRUE(failed.has_error());
    EXPECT_TRUE(failed.error().is<CoreError::Timeout>());
}

// The exception can be caught as std::runtime_error, and its text is the same as the display text,
// so an unhandled failure is still readable in a log.
TEST(CoreError, ValueOfAFailedResultThrowsWithTheDisplayText)
{
    auto const failed = Result<int>{CoreError::Server{500, "boom"}};
    try {
        (void)failed.value();
        // FAIL records the failure and returns from the test, so it does not end up in the catch
        // block below.
        FAIL() << "value() returned";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "Server error: 500 - boom");
    }
}

} // namespace
} // namespace corvantile::test
