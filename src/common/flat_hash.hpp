// Open-addressing hash tables for small trivially copyable keys: one flat
// array, linear probing, no node per entry. For sets and maps that grow to
// millions of entries on a hot path; iteration order is unspecified.
#pragma once

#include <cstddef>
#include <cstdint>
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

// `Hash` maps a key to a well mixed 64-bit value.
template <class K, class V, class Hash>
class FlatMap {
    static_assert(std::is_trivially_copyable_v<K>);

public:
    std::size_t size() const { return count_; }

    V* find(const K& key) {
        if (count_ == 0) return nullptr;
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            if (!used_[i]) return nullptr;
            if (keys_[i] == key) return &vals_[i];
        }
    }
    const V* find(const K& key) const { return const_cast<FlatMap*>(this)->find(key); }

    // The value of `key`, made with V{} when new; the flag tells whether it
    // was. The pointer holds until the next insertion.
    std::pair<V*, bool> insert(const K& key) {
        if ((count_ + 1) * 5 > capacity() * 4) grow();
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            if (!used_[i]) {
                used_[i] = 1;
                keys_[i] = key;
                vals_[i] = V{};
                ++count_;
                return {&vals_[i], true};
            }
            if (keys_[i] == key) return {&vals_[i], false};
        }
    }

    // Calls f(key, value) for every entry, in no particular order.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < used_.size(); ++i)
            if (used_[i]) f(keys_[i], vals_[i]);
    }

private:
    std::size_t capacity() const { return used_.size(); }

    void grow() {
        std::size_t cap = capacity() ? capacity() * 2 : 64;
        std::vector<K> keys(cap);
        std::vector<V> vals(cap);
        std::vector<std::uint8_t> used(cap, 0);
        const std::size_t mask = cap - 1;
        for (std::size_t j = 0; j < used_.size(); ++j) {
            if (!used_[j]) continue;
            std::size_t i = Hash{}(keys_[j]) & mask;
            while (used[i]) i = (i + 1) & mask;
            used[i] = 1;
            keys[i] = keys_[j];
            vals[i] = std::move(vals_[j]);
        }
        keys_ = std::move(keys);
        vals_ = std::move(vals);
        used_ = std::move(used);
        mask_ = mask;
    }

    std::vector<K> keys_;
    std::vector<V> vals_;
    std::vector<std::uint8_t> used_;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
};

// A set of keys.
template <class K, class Hash>
class FlatSet {
public:
    std::size_t size() const { return map_.size(); }
    bool contains(const K& key) const { return map_.find(key) != nullptr; }
    // True when the key was new.
    bool insert(const K& key) { return map_.insert(key).second; }
    template <class F>
    void for_each(F&& f) const {
        map_.for_each([&](const K& k, const Empty&) { f(k); });
    }

private:
    struct Empty {};
    FlatMap<K, Empty, Hash> map_;
};

}  // namespace ostrel
