/*
 * Produces the text of a CoreError and the two conversions around it: from a system error code
 * into an Io error, and from an error into an exception. Both the plain text and the exception go
 * through to_string, so they read the same for the same error.
 */
#include "types/core_error.hpp"

#include <boost/throw_exception.hpp>
#include <fmt/format.h>

#include <stdexcept>

namespace corvantile::types {
namespace {

// Visitor with one overload per alternative and no catch-all, so adding an alternative to
// CoreError::Variant without a text here stops the build at std::visit.
struct DisplayText
{
    std::string operator()(CoreError::Network const& e) const { return fmt::format("Network error: {}", e.message); }
    std::string operator()(CoreError::Io const& e) const { return fmt::format("IO error: {}", e.message); }
    std::string operator()(CoreError::NotFound const& e) const { return fmt::format("Download not found: {}", e.id); }
    std::string operator()(CoreError::InvalidUrl const& e) const { return fmt::format("Invalid URL: {}", e.url); }
    std::string operator()(CoreError::ResumeNotSupported const&) const
    {
        return "Resume not supported for this download";
    }
    std::string operator()(CoreError::Database const& e) const { return fmt::format("Database error: {}", e.message); }
    std::string operator()(CoreError::Cancelled const&) const { return "Download was cancelled"; }
    std::string operator()(CoreError::Paused const&) const { return "Download was paused"; }
    std::string operator()(CoreError::InvalidOperation const& e) const
    {
        return fmt::format("Invalid operation: {}", e.message);
    }
    std::string operator()(CoreError::Serialization const& e) const
    {
        return fmt::format("Serialization error: {}", e.message);
    }
    std::string operator()(CoreError::AlreadyExists const& e) const
    {
        return fmt::format("Download already exists: {}", e.id);
    }
    std::string operator()(CoreError::Server const& e) const
    {
        // Status 503 with the message "busy" gives "Server error: 503 - busy".
        return fmt::format("Server error: {} - {}", e.status, e.message);
    }
    std::string operator()(CoreError::AuthRequired const& e) const
    {
        return fmt::format("Authentication required for {} (HTTP {})", e.domain, e.status);
    }
    std::string operator()(CoreError::Timeout const&) const { return "Timeout"; }
    std::string operator()(CoreError::Unknown const& e) const { return fmt::format("Unknown error: {}", e.message); }
};

} // namespace

CoreError CoreError::io(std::error_code code)
{
    // The text is taken once, here, while the code is kept beside it so that callers can still
    // test the cause. Equality of two Io errors compares both.
    return Io{code.message(), code};
}

std::string to_string(CoreError const& error)
{
    return std::visit(DisplayText{}, error.value());
}

void throw_exception_from_error(CoreError const& error, boost::source_location const& location)
{
    // Only the text survives in the exception: a handler sees a std::runtime_error and can no
    // longer ask which alternative it was.
    boost::throw_exception(std::runtime_error(to_string(error)), location);
}

} // namespace corvantile::types
