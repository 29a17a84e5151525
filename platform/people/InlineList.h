#pragma once
// A list with room for its first N entries inside itself: a record whose lists mostly hold one
// entry (a card's telephone, e-mail, web address) then needs no memory of its own for them. More
// entries move to the heap, as a vector's do. It offers the part of std::vector the program
// uses: building at the end, removing, indexing, iteration and comparison.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::people {

template <typename T, std::size_t N>
class InlineList {
    static_assert(N > 0, "an inline list has room for at least one entry");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    InlineList() noexcept = default;
    InlineList(std::initializer_list<T> entries) { append(entries.begin(), entries.end()); }
    InlineList(const InlineList& other) { append(other.begin(), other.end()); }
    InlineList(InlineList&& other) noexcept { take(other); }
    ~InlineList() {
        clear();
        release();
    }

    InlineList& operator=(const InlineList& other) {
        if (this != &other) {
            clear();
            append(other.begin(), other.end());
        }
        return *this;
    }
    InlineList& operator=(InlineList&& other) noexcept {
        if (this != &other) {
            clear();
            release();
            take(other);
        }
        return *this;
    }
    InlineList& operator=(std::initializer_list<T> entries) {
        clear();
        append(entries.begin(), entries.end());
        return *this;
    }

    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return data_ + size_; }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("InlineList::at");
        return data_[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("InlineList::at");
        return data_[i];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // Room for `count` entries in all; never less room than there is.
    void reserve(std::size_t count) {
        if (count > capacity_) moveTo(allocate(count), count);
    }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size_ < capacity_) {
            T* made = make(data_ + size_, std::forward<Args>(args)...);
            ++size_;
            return *made;
        }
        return growAndEmplace(std::forward<Args>(args)...);
    }
    void push_back(const T& entry) { emplace_back(entry); }
    void push_back(T&& entry) { emplace_back(std::move(entry)); }
    void pop_back() noexcept { std::destroy_at(data_ + --size_); }

    iterator erase(const_iterator at) {
        T* const from = data_ + (at - data_);
        std::move(from + 1, end(), from);
        pop_back();
        return from;
    }

    // Empties the list; the room it has stays.
    void clear() noexcept {
        std::destroy(data_, data_ + size_);
        size_ = 0;
    }

    friend bool operator==(const InlineList& a, const InlineList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const noexcept { return data_ != reinterpret_cast<const T*>(room_); }

    static T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }

    // The entry that does not fit: made in twice the room, before the others move there (the
    // arguments may refer to one of them). The new room is said to hold the new entry too: a
    // list's room is never empty, but the compiler cannot know that, and where this path is
    // inlined into a caller that has just made or emptied the list, it warns of a write past an
    // empty block. Not inlined, so that every caller keeps only the common case.
    template <typename... Args>
    [[gnu::noinline]] T& growAndEmplace(Args&&... args) {
        const std::size_t room = std::max<std::size_t>(std::size_t{capacity_} * 2, std::size_t{size_} + 1);
        T* fresh = allocate(room);
        T* made;
        try {
            made = make(fresh + size_, std::forward<Args>(args)...);
        } catch (...) {
            std::allocator<T>().deallocate(fresh, room);
            throw;
        }
        moveTo(fresh, room);
        ++size_;
        return *made;
    }

    // Makes an entry at `at` from the arguments: by its constructor, or field by field for a
    // plain record (clang before 16 makes no record from parentheses).
    template <typename... Args>
    static T* make(T* at, Args&&... args) {
        if constexpr (std::is_constructible_v<T, Args...>)
            return ::new (static_cast<void*>(at)) T(std::forward<Args>(args)...);
        else
            return ::new (static_cast<void*>(at)) T{std::forward<Args>(args)...};
    }

    // Gives back the heap's room, if the list has any, and uses its own room again.
    void release() noexcept {
        if (onHeap()) std::allocator<T>().deallocate(data_, capacity_);
        data_ = reinterpret_cast<T*>(room_);
        capacity_ = N;
    }

    // Moves the entries into `fresh` (room for `room`), which the list then uses.
    void moveTo(T* fresh, std::size_t room) noexcept {
        std::uninitialized_move(data_, data_ + size_, fresh);
        std::destroy(data_, data_ + size_);
        if (onHeap()) std::allocator<T>().deallocate(data_, capacity_);
        data_ = fresh;
        capacity_ = static_cast<uint32_t>(room);
    }

    template <typename It>
    void append(It first, It last) {
        reserve(size_ + static_cast<std::size_t>(last - first));
        for (; first != last; ++first) {
            ::new (static_cast<void*>(data_ + size_)) T(*first);
            ++size_;
        }
    }

    // Takes the other list's entries, leaving it empty (this one is empty and uses its own room).
    void take(InlineList& other) noexcept {
        if (other.onHeap()) {
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            other.data_ = reinterpret_cast<T*>(other.room_);
            other.size_ = 0;
            other.capacity_ = N;
            return;
        }
        std::uninitialized_move(other.begin(), other.end(), data_);
        size_ = other.size_;
        other.clear();
    }

    static_assert(std::is_nothrow_move_constructible_v<T>, "entries move without throwing");

    T* data_ = reinterpret_cast<T*>(room_);
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
    alignas(T) unsigned char room_[N * sizeof(T)];
};

}  // namespace platform::people
