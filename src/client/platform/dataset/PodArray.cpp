/*
 * Backs PodArray's storage. `resize` moves a Block between three states: empty, a heap block from
 * realloc, and (on Linux) a private anonymous mapping of whole pages once the size reaches
 * MappedBytes. Growing a mapping remaps its pages. A heap block that crosses the threshold is
 * copied once into a new mapping. A mapping asked for less than the threshold is copied back to
 * the heap.
 */
#include "PodArray.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace podarray {

namespace {

#ifdef __linux__
// From this size a block is a mapping of its own: resized by moving its pages, given back whole
// when it is freed.
constexpr size_t MappedBytes = 256 * 1024;

// Rounds up to whole pages: with 4096-byte pages, 300000 bytes become 303104.
size_t pages(size_t bytes)
{
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}
#endif

void *heapResize(void *data, size_t bytes)
{
    void *p = std::realloc(data, bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}

void resize(Block &block, size_t bytes)
{
    if (bytes == 0) {
#ifdef __linux__
        if (block.mapped)
            ::munmap(block.data, block.bytes);
        else
#endif
            std::free(block.data);
        block = Block();
        return;
    }
#ifdef __linux__
    if (bytes >= MappedBytes) {
        const size_t size = pages(bytes);
        void *p;
        if (block.mapped) {
            p = ::mremap(block.data, block.bytes, size, MREMAP_MAYMOVE);
        } else {
            p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED && block.data) {
                std::memcpy(p, block.data, std::min(block.bytes, size));
                std::free(block.data);
            }
        }
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        block = {p, size, true};
        return;
    }
    if (block.mapped) { // a small array again: back to the heap
        void *p = heapResize(nullptr, bytes);
        // The mapping holds at least MappedBytes, which is more than `bytes` here, so copying the
        // first `bytes` stays inside it.
        std::memcpy(p, block.data, bytes);
        ::munmap(block.data, block.bytes);
        block = {p, bytes, false};
        return;
    }
#endif
    block = {heapResize(block.data, bytes), bytes, false};
}

}
