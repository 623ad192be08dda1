// An allocation counter for LD_PRELOAD: it stands in front of the C library's allocator for
// the whole process and counts every call that takes heap memory, in the page the benchmark
// shares with it. Memory still comes from the C library's own allocator.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "bench/alloc_counts.hpp"

// The C library's allocator under its own names, so no lookup (which itself allocates) is
// needed to reach it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Counts made before the shared page is mapped (start-up of the libraries loaded first).
bench::AllocCounts early;
bench::AllocCounts* counts = &early;

void CountAllocation() {
  counts->allocations.fetch_add(1, std::memory_order_relaxed);
}

__attribute__((constructor)) void MapSharedCounts() {
  const char* fd = std::getenv(bench::kAllocFdVariable);
  if (fd == nullptr) return;
  int descriptor = std::atoi(fd);
  void* page =
      mmap(nullptr, sizeof(bench::AllocCounts), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (page == MAP_FAILED) return;
  close(descriptor);
  auto* shared = static_cast<bench::AllocCounts*>(page);
  shared->allocations.fetch_add(early.allocations.load());
  shared->frees.fetch_add(early.frees.load());
  counts = shared;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  CountAllocation();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  CountAllocation();
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  CountAllocation();
  return __libc_realloc(block, size);
}

void free(void* block) noexcept {
  if (block != nullptr) counts->frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  CountAllocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  CountAllocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  CountAllocation();
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  CountAllocation();
  return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"
