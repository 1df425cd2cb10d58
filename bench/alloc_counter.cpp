/*
 * Replaces the global operator new and delete so that every allocation through them bumps the
 * calling thread's counter and is served by malloc, and every release goes to free;
 * allocationCount reads that thread's tally.
 */
#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
// Per thread, so a helper thread's allocations do not count against the game's.
thread_local uint64_t allocations = 0;

void* allocate(std::size_t size) {
    ++allocations;
    // A size of 0 asks malloc for 1 byte, so even an empty request gets a real, non-null block.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

uint64_t allocationCount() { return allocations; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms are counted too, but they hand back null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
// These must use free, because every operator new here takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
