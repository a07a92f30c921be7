#pragma once
// A growable array of plain values for the column storage of large row sets. New room is not
// zeroed (the loader writes every cell), and a large array lives in a memory mapping of its own,
// so growing it and giving back what it does not use move page mappings, never the values: rows
// that arrive in parts are loaded without copying what came before.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace podarray {

// Memory of an array: a block of the heap, or for a large one a mapping of whole pages.
struct Block
{
    void *data = nullptr;
    size_t bytes = 0; // what it holds, at least what was asked for
    bool mapped = false;
};
// Makes the block hold at least `bytes` (0: none), its first bytes kept. Throws std::bad_alloc.
void resize(Block &block, size_t bytes);

}

template <class T>
class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>, "the values are moved as bytes");

public:
    PodArray() = default;
    ~PodArray() { podarray::resize(m_block, 0); }
    PodArray(const PodArray &other) { append(other.data(), other.m_size); }
    PodArray(PodArray &&other) noexcept { swap(other); }
    PodArray &operator=(const PodArray &other)
    {
        if (this != &other) {
            m_size = 0;
            append(other.data(), other.m_size);
        }
        return *this;
    }
    PodArray &operator=(PodArray &&other) noexcept
    {
        PodArray gone(std::move(other));
        swap(gone);
        return *this;
    }
    void swap(PodArray &other) noexcept
    {
        std::swap(m_block, other.m_block);
        std::swap(m_size, other.m_size);
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_block.bytes / sizeof(T); }
    bool empty() const { return m_size == 0; }
    T *data() { return static_cast<T *>(m_block.data); }
    const T *data() const { return static_cast<const T *>(m_block.data); }
    T *begin() { return data(); }
    T *end() { return data() + m_size; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + m_size; }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }

    // New values are left as they are: the caller writes them.
    void resize(size_t n)
    {
        if (n > capacity())
            grow(n);
        m_size = n;
    }
    void resize(size_t n, T value)
    {
        const size_t old = m_size;
        resize(n);
        for (size_t i = old; i < n; ++i)
            data()[i] = value;
    }
    void reserve(size_t n)
    {
        if (n > capacity())
            podarray::resize(m_block, n * sizeof(T));
    }
    void push_back(T value)
    {
        if (m_size == capacity())
            grow(m_size + 1);
        data()[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        if (count == 0)
            return;
        const size_t old = m_size;
        resize(old + count);
        std::memcpy(data() + old, values, count * sizeof(T));
    }
    void clear() { m_size = 0; } // the room stays
    void shrink_to_fit()
    {
        if (capacity() > m_size)
            podarray::resize(m_block, m_size * sizeof(T));
    }

private:
    void grow(size_t atLeast) { podarray::resize(m_block, std::max(atLeast, 2 * capacity()) * sizeof(T)); }

    podarray::Block m_block;
    size_t m_size = 0;
};
