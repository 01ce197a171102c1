// Core::export_data: the export document (export_document.hpp) of what is stored now.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/export_document.hpp"

namespace corvantile::core {

// Nothing is written anywhere here: the caller gets the document as text. Downloads that cannot be
// read end the export before the queues and settings are asked for.
boost::asio::awaitable<types::Result<std::string>> Core::export_data() const
{
    auto downloads = co_await get_downloads();
    if (!downloads) {
        co_return downloads.error();
    }
    auto const queues = co_await parts_->queue_manager->list_queues();
    auto settings = co_await get_settings();
    auto text = export_document(std::move(*downloads), queues, std::move(settings));
    if (!text) {
        // The writer has its own error type, so only its message carries over.
        co_return types::CoreError::Serialization{text.error().message};
    }
    co_return std::move(*text);
}

} // namespace corvantile::core
