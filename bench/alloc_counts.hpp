// The page the allocation counter shares with the benchmark: how many times the process
// under test asked the heap for memory and gave it back. The benchmark creates the page as
// a memory file, passes its descriptor in the environment, and reads it while the program
// runs.
#pragma once

#include <atomic>
#include <cstdint>

namespace bench {

// The environment variable that carries the descriptor of the shared page.
constexpr const char* kAllocFdVariable = "KESTRAWL_ALLOC_FD";

struct AllocCounts {
  std::atomic<std::uint64_t> allocations;  // malloc, calloc, realloc and the aligned forms
  std::atomic<std::uint64_t> frees;
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the counters are shared between processes");

}  // namespace bench
