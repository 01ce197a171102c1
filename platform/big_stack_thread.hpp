#pragma once

#include <cstddef>
#include <functional>

namespace corvantile::platform {

// Runs `work` on a new thread with a stack of at least `stack_bytes` and waits for it to end: for work that
// needs a deeper stack than the calling thread may have (the program builds its configuration this way, with
// 8 MiB, whatever the main thread's limit is).
//
// RULES
//   Everything `work` did is visible to the caller when this returns; an exception it throws is thrown again
//   here, on the caller's thread.
//   A thread that cannot be created (no memory for the stack, no threads left) is fatal: the process writes
//   "unable to create thread with <stack_bytes in whole MiB>MiB stack" and a line break to stderr and aborts.
//
// Thread safety: any thread may call it; the calling thread blocks until `work` ends.
void run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

} // namespace corvantile::platform
