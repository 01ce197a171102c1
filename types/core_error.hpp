#pragma once

#include "types/uuid.hpp"

#include <boost/system/result.hpp>
#include <fmt/core.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

namespace corvantile::types {

template<class T, class Variant>
struct IsAlternative;

template<class T, class... Alternatives>
struct IsAlternative<T, std::variant<Alternatives...>> : std::bool_constant<(std::is_same_v<T, Alternatives> || ...)>
{};

// CoreError: the one error type of the core.
//
// Every fallible operation of the data model, storage, engine and core services returns Result<T>; no
// exception crosses those boundaries. The display text (to_string) is how a failure reaches users: the
// commands and the browser routes pass it on unchanged and a failed download keeps it as its `error`.
//
//   Network             "Network error: {}"                         the HTTP client's own text
//   Io                  "IO error: {}"                              the system's text
//   NotFound            "Download not found: {}"                    the identifier (also for queues)
//   InvalidUrl          "Invalid URL: {}"
//   ResumeNotSupported  "Resume not supported for this download"
//   Database            "Database error: {}"                        the SQL layer's text
//   Cancelled           "Download was cancelled"
//   Paused              "Download was paused"
//   InvalidOperation    "Invalid operation: {}"
//   Serialization       "Serialization error: {}"                   a JSON reader's or writer's text
//   AlreadyExists       "Download already exists: {}"
//   Server              "Server error: {} - {}"                     status, message
//   AuthRequired        "Authentication required for {} (HTTP {})"  domain, status (the url is not shown)
//   Timeout             "Timeout"
//   Unknown             "Unknown error: {}"
class CoreError
{
public:
    struct Network
    {
        std::string message;
        friend bool operator==(Network const&, Network const&) = default;
    };
    struct Io
    {
        std::string message;
        std::error_code code; // empty when the failure has no system error behind it
        friend bool operator==(Io const&, Io const&) = default;
    };
    struct NotFound
    {
        Uuid id;
        friend bool operator==(NotFound const&, NotFound const&) = default;
    };
    struct InvalidUrl
    {
        std::string url;
        friend bool operator==(InvalidUrl const&, InvalidUrl const&) = default;
    };
    struct ResumeNotSupported
    {
        friend bool operator==(ResumeNotSupported const&, ResumeNotSupported const&) = default;
    };
    struct Database
    {
        std::string message;
        friend bool operator==(Database const&, Database const&) = default;
    };
    struct Cancelled
    {
        friend bool operator==(Cancelled const&, Cancelled const&) = default;
    };
    struct Paused
    {
        friend bool operator==(Paused const&, Paused const&) = default;
    };
    struct InvalidOperation
    {
        std::string message;
        friend bool operator==(InvalidOperation const&, InvalidOperation const&) = default;
    };
    struct Serialization
    {
        std::string message;
        friend bool operator==(Serialization const&, Serialization const&) = default;
    };
    struct AlreadyExists
    {
        Uuid id;
        friend bool operator==(AlreadyExists const&, AlreadyExists const&) = default;
    };
    struct Server
    {
        std::uint16_t status = 0;
        std::string message;
        friend bool operator==(Server const&, Server const&) = default;
    };
    struct AuthRequired
    {
        std::string domain; // the URL's host name, or "unknown"
        std::string url;
        std::uint16_t status = 0;
        friend bool operator==(AuthRequired const&, AuthRequired const&) = default;
    };
    struct Timeout
    {
        friend bool operator==(Timeout const&, Timeout const&) = default;
    };
    struct Unknown
    {
        std::string message;
        friend bool operator==(Unknown const&, Unknown const&) = default;
    };

    using Variant = std::variant<Network,
                                 Io,
                                 NotFound,
                                 InvalidUrl,
                                 ResumeNotSupported,
                                 Database,
                                 Cancelled,
                                 Paused,
                                 InvalidOperation,
                                 Serialization,
                                 AlreadyExists,
                                 Server,
                                 AuthRequired,
                                 Timeout,
                                 Unknown>;

    // boost::system::result needs a default error; it is an Unknown without text.
    CoreError()
        : value_{Unknown{}}
    {}

    // Only from the alternatives themselves: a looser conversion would make CoreError constructible from
    // plain values (a status code, a text) and hide the value constructor of Result<T> for those T.
    template<class Alternative>
    requires IsAlternative<std::remove_cvref_t<Alternative>, Variant>::value
    CoreError(Alternative&& alternative) // NOLINT(google-explicit-constructor): errors convert like values
        : value_{std::forward<Alternative>(alternative)}
    {}

    // An input/output failure with the system's text for `code`.
    [[nodiscard]] static CoreError io(std::error_code code);

    [[nodiscard]] Variant const& value() const noexcept { return value_; }

    template<class Alternative>
    [[nodiscard]] bool is() const noexcept
    {
        return std::holds_alternative<Alternative>(value_);
    }

    template<class Alternative>
    [[nodiscard]] Alternative const* get_if() const noexcept
    {
        return std::get_if<Alternative>(&value_);
    }

    friend bool operator==(CoreError const&, CoreError const&) = default;

private:
    Variant value_;
};

// The display text.
[[nodiscard]] std::string to_string(CoreError const& error);

template<class T>
using Result = boost::system::result<T, CoreError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(CoreError const& error, boost::source_location const& location);

} // namespace corvantile::types

// Formats as the text form, e.g. in log lines; takes no format options.
template<>
struct fmt::formatter<corvantile::types::CoreError>
{
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }

    template<class FormatContext>
    auto format(corvantile::types::CoreError const& error, FormatContext& context) const
    {
        return fmt::format_to(context.out(), "{}", corvantile::types::to_string(error));
    }
};
