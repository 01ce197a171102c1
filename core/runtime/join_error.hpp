#pragma once

#include <boost/assert/source_location.hpp>

#include <exception>
#include <string>

namespace corvantile::runtime {

// How a spawned task ended abnormally: aborted, or an escaped exception (a bug). `text` describes it.
class JoinError
{
public:
    enum class Kind
    {
        Cancelled,
        Panicked,
    };

    JoinError() = default; // required by boost::system::result
    JoinError(Kind kind, std::string text)
        : kind_(kind)
        , text_(std::move(text))
    {}

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool is_cancelled() const noexcept { return kind_ == Kind::Cancelled; }
    [[nodiscard]] std::string const& text() const noexcept { return text_; }

private:
    Kind kind_ = Kind::Panicked;
    std::string text_;
};

// Turns the exception that ended a task into its JoinError; operation_aborted means the task was cancelled.
[[nodiscard]] JoinError error_of(std::exception_ptr const& error);

// Lets boost::system::result<T, JoinError>::value() throw on error.
[[noreturn]] void throw_exception_from_error(JoinError const& error, boost::source_location const& location);

} // namespace corvantile::runtime
