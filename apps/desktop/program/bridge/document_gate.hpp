#pragma once

// DocumentGate: whose delivery requests the program answers (docs/host-bridge.md).
//
// MODEL
//   The view tells the gate when it commits a new document; that document's bridge script then sends its first
//   delivery request with `start` and the document's random token, before any call of the document. The gate takes
//   one start per committed document: it binds the token, and from then on answers only requests carrying it.
//   A start the view did not announce comes from script of the page itself (the bridge's handlers are reachable
//   from it): honoured, it would make the program take the live page for a replaced one and leave its calls
//   unanswered, so it is refused, like a request with a token the gate never bound, and the current document
//   goes on being answered. The replaced document's script may still ask for a moment after a reload: its requests
//   are refused quietly. Other refusals are logged once per document (page script may post them in a loop, and
//   each warning would reach the page again as a log event).
//
// Thread safety: none; the view's thread only.

#include <string>
#include <string_view>

namespace corvantile::desktop::host {

enum class DeliveryRequestVerdict
{
    NewDocument, // the committed document's first request: count a new document, then answer it
    Answer,      // a request of the current document
    Refuse,      // not the current document's
};

class DocumentGate
{
public:
    // The view committed a new document: its bridge script's start is expected next.
    void document_committed() noexcept { start_expected_ = true; }

    [[nodiscard]] DeliveryRequestVerdict admit(std::string_view token, bool start);

private:
    void refuse_loudly(std::string_view what);

    std::string token_;          // the current document's
    std::string replaced_token_; // the document's before it
    bool start_expected_ = true; // the first document is committed before the gate hears of any
    bool refusal_logged_ = false;
};

} // namespace corvantile::desktop::host
