#include "platform/big_stack_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

namespace corvantile::platform {
namespace {

struct ThreadWork
{
    std::function<void()> work;
    std::exception_ptr failure;
};

void* run_work(void* argument)
{
    auto& thread_work = *static_cast<ThreadWork*>(argument);
    try {
        thread_work.work();
    } catch (...) {
        thread_work.failure = std::current_exception();
    }
    return nullptr;
}

[[noreturn]] void abort_without_thread(std::size_t stack_bytes)
{
    auto const text =
        "unable to create thread with " + std::to_string(stack_bytes / (std::size_t{1024} * 1024)) + "MiB stack\n";
    static_cast<void>(::write(STDERR_FILENO, text.data(), text.size()));
    std::abort();
}

} // namespace

void run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work)
{
    auto thread_work = ThreadWork{.work = std::move(work), .failure = nullptr};
    pthread_attr_t attributes{};
    if (::pthread_attr_init(&attributes) != 0) {
        abort_without_thread(stack_bytes);
    }
    auto thread = pthread_t{};
    auto const created = ::pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         ::pthread_create(&thread, &attributes, run_work, &thread_work) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!created) {
        abort_without_thread(stack_bytes);
    }
    ::pthread_join(thread, nullptr);
    if (thread_work.failure) {
        std::rethrow_exception(thread_work.failure);
    }
}

} // namespace corvantile::platform
