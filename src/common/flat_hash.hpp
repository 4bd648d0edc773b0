// Open-addressing hash tables for small trivially copyable keys: flat arrays,
// linear probing, no node per entry, and one key value (EMPTY) reserved to
// mark free slots. For sets and maps that grow to millions of entries on a
// hot path; iteration order is unspecified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

// A strong 64-bit mix (splitmix64's finaliser).
constexpr std::uint64_t mix64(std::uint64_t v) {
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ULL;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBULL;
    v ^= v >> 31;
    return v;
}

namespace flat_detail {

// The slot that holds `key`, or the free slot where it belongs.
template <class K, class Hash, K EMPTY>
std::size_t probe(const std::vector<K>& keys, const K& key) {
    const std::size_t mask = keys.size() - 1;
    std::size_t i = Hash{}(key) & mask;
    while (!(keys[i] == key) && !(keys[i] == EMPTY)) i = (i + 1) & mask;
    return i;
}

// Room for one more entry: at most four fifths full.
inline bool needs_growth(std::size_t count, std::size_t capacity) { return (count + 1) * 5 > capacity * 4; }

}  // namespace flat_detail

// `Hash` maps a key to a well mixed 64-bit value. EMPTY is never a key.
template <class K, class V, class Hash, K EMPTY>
class FlatMap {
    static_assert(std::is_trivially_copyable_v<K>);

public:
    std::size_t size() const { return count_; }

    V* find(const K& key) {
        if (count_ == 0) return nullptr;
        const std::size_t i = flat_detail::probe<K, Hash, EMPTY>(keys_, key);
        return keys_[i] == EMPTY ? nullptr : &vals_[i];
    }
    const V* find(const K& key) const { return const_cast<FlatMap*>(this)->find(key); }

    // The value of `key`, made with V{} when new; the flag tells whether it
    // was. The pointer holds until the next insertion.
    std::pair<V*, bool> insert(const K& key) {
        if (key == EMPTY) std::abort();
        if (flat_detail::needs_growth(count_, keys_.size())) grow();
        const std::size_t i = flat_detail::probe<K, Hash, EMPTY>(keys_, key);
        if (!(keys_[i] == EMPTY)) return {&vals_[i], false};
        keys_[i] = key;
        ++count_;
        return {&vals_[i], true};
    }

    // Calls f(key, value) for every entry, in no particular order.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (!(keys_[i] == EMPTY)) f(keys_[i], vals_[i]);
    }

private:
    void grow() {
        FlatMap bigger;
        const std::size_t cap = keys_.empty() ? 64 : keys_.size() * 2;
        bigger.keys_.assign(cap, EMPTY);
        bigger.vals_.resize(cap);
        for (std::size_t j = 0; j < keys_.size(); ++j) {
            if (keys_[j] == EMPTY) continue;
            const std::size_t i = flat_detail::probe<K, Hash, EMPTY>(bigger.keys_, keys_[j]);
            bigger.keys_[i] = keys_[j];
            bigger.vals_[i] = std::move(vals_[j]);
        }
        keys_ = std::move(bigger.keys_);
        vals_ = std::move(bigger.vals_);
    }

    std::vector<K> keys_;
    std::vector<V> vals_;
    std::size_t count_ = 0;
};

// A set of keys; EMPTY is never one.
template <class K, class Hash, K EMPTY>
class FlatSet {
    static_assert(std::is_trivially_copyable_v<K>);

public:
    std::size_t size() const { return count_; }
    bool contains(const K& key) const {
        return count_ != 0 && !(keys_[flat_detail::probe<K, Hash, EMPTY>(keys_, key)] == EMPTY);
    }
    // True when the key was new.
    bool insert(const K& key) {
        if (key == EMPTY) std::abort();
        if (flat_detail::needs_growth(count_, keys_.size())) grow();
        const std::size_t i = flat_detail::probe<K, Hash, EMPTY>(keys_, key);
        if (!(keys_[i] == EMPTY)) return false;
        keys_[i] = key;
        ++count_;
        return true;
    }
    template <class F>
    void for_each(F&& f) const {
        for (const K& k : keys_)
            if (!(k == EMPTY)) f(k);
    }

private:
    void grow() {
        std::vector<K> bigger(keys_.empty() ? 64 : keys_.size() * 2, EMPTY);
        for (const K& k : keys_)
            if (!(k == EMPTY)) bigger[flat_detail::probe<K, Hash, EMPTY>(bigger, k)] = k;
        keys_ = std::move(bigger);
    }

    std::vector<K> keys_;
    std::size_t count_ = 0;
};

}  // namespace ostrel
