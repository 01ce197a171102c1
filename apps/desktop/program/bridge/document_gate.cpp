/*
 * Judges a delivery request by comparing its token with those of the current and the previous
 * document, and binds a new token only on an expected start.
 */
#include "apps/desktop/program/bridge/document_gate.hpp"

#include "core/log/log.hpp"

#include <utility>

namespace corvantile::desktop::host {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

} // namespace

DeliveryRequestVerdict DocumentGate::admit(std::string_view token, bool start)
{
    // A start with an empty token does not use up the expectation. Until a start is accepted, the
    // earlier token stays bound and its requests are still answered.
    if (start && start_expected_ && !token.empty()) {
        start_expected_ = false;
        refusal_logged_ = false;
        replaced_token_ = std::exchange(token_, std::string{token});
        return DeliveryRequestVerdict::NewDocument;
    }
    if (!token_.empty() && token == token_ && !start) {
        return DeliveryRequestVerdict::Answer;
    }
    // Only the last replaced token is refused quietly: after starts with A, B and C, B is silent
    // while A counts as unknown. The empty test matters before a second start, when there is no
    // replaced token.
    if (!start && !replaced_token_.empty() && token == replaced_token_) {
        return DeliveryRequestVerdict::Refuse;
    }
    refuse_loudly(start ? "a start no new document announced" : "an unknown document token");
    return DeliveryRequestVerdict::Refuse;
}

void DocumentGate::refuse_loudly(std::string_view what)
{
    if (!std::exchange(refusal_logged_, true)) {
        CV_LOG_WARN(LogTarget,
                    "Refused a delivery request of the page with {} (later ones of this document are not logged)",
                    what);
    }
}

} // namespace corvantile::desktop::host
