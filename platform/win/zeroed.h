// Zeroed buffers for pixels: calloc gives zeroed memory, for a large block straight from the
// kernel without writing it, so a buffer's pages become resident only where something is drawn
// and a buffer nobody fills costs no memory. New elements are left as they are (zero) instead
// of being written once more; values given are written.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace tavo {

template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // Value-initialisation (resize) keeps calloc's zeros.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class A, class... More>
    void construct(U* p, A&& a, More&&... more) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a), std::forward<More>(more)...);
    }
    bool operator==(const ZeroedAllocator&) const noexcept { return true; }
};

// A vector whose new elements are zero without being written.
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace tavo
