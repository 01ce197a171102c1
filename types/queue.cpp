/*
 * Builds the built-in queue and the log text of queue options.
 */
#include "types/queue.hpp"

#include "types/debug_form.hpp"
#include "types/queue_fields.hpp"

namespace corvantile::types {

// Stands ahead of queue_options_debug because the specialisation must be declared before
// debug_form meets the post_action field.
template<>
struct DebugForm<PostAction>
{
    static std::string write(PostAction const& action)
    {
        if (action.kind == PostActionKind::RunCommand) {
            return fmt::format("RunCommand({})", debug_quoted(action.command));
        }
        return std::string{enum_name(action.kind)};
    }
};

Queue default_queue(UtcTime created_at)
{
    // Members not set below keep their defaults: no limits, no schedule, PostActionKind::None.
    auto queue = Queue{};
    queue.id = nil_uuid();
    queue.name = DefaultQueueName;
    queue.color = DefaultQueueColor;
    queue.max_concurrent = DefaultQueueMaxConcurrent;
    queue.created_at = created_at;
    return queue;
}

std::string queue_options_debug(QueueOptions const& options)
{
    return debug_form(options);
}

} // namespace corvantile::types
