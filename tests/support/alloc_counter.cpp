/*
 * Routes the global operator new and, outside sanitizer builds, the C allocators through
 * noteAllocation before passing each request on. The count grows only between
 * startCountingAllocations and stopCountingAllocations on the same thread, since both the flag and
 * the counter are thread local. Frees are not counted.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() {
  // Runs inside the allocators, so it must not allocate, or it would call itself again.
  if (counting) ++allocations;
}
}  // namespace

namespace korval::test {
void startCountingAllocations() {
  allocations = 0;
  counting = true;
}
std::size_t stopCountingAllocations() {
  counting = false;
  return allocations;
}
}  // namespace korval::test

void* operator new(std::size_t size) {
  noteAllocation();
  // malloc may answer null for zero bytes, which would look like a failure here, so an empty
  // request asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  noteAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  noteAllocation();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  noteAllocation();
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
  noteAllocation();
  // The size is rounded up to a multiple of the alignment, a power of two: 20 bytes at alignment
  // 16 become (20 + 15) & ~15 = 32.
  if (void* p = std::aligned_alloc(
          static_cast<std::size_t>(align),
          (size + static_cast<std::size_t>(align) - 1) & ~(static_cast<std::size_t>(align) - 1)))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// malloc and friends, so that C allocations inside the plug-in count too.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
  noteAllocation();
  // Uses glibc's own entry point, because calling malloc here would recurse without end.
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  noteAllocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  // Counts even when the block shrinks or stays in place.
  noteAllocation();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
  noteAllocation();
  return __libc_memalign(align, size);
}
}
#endif
