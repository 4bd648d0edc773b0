// Ordered maps kept as sorted arrays: built once in ascending key order, then
// only read. They answer like std::map (find, at, contains, ordered
// iteration) with one allocation per array instead of one per entry, which
// matters for results with millions of entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace ostrel {

// Keys in ascending order, each with one value.
template <class K, class V>
class SortedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    const_iterator lower_bound(const K& key) const {
        return std::lower_bound(begin(), end(), key, [](const value_type& v, const K& k) { return v.first < k; });
    }
    const_iterator upper_bound(const K& key) const {
        return std::upper_bound(begin(), end(), key, [](const K& k, const value_type& v) { return k < v.first; });
    }
    const_iterator find(const K& key) const {
        auto it = lower_bound(key);
        return it != end() && !(key < it->first) ? it : end();
    }
    bool contains(const K& key) const { return find(key) != end(); }
    std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    // Asking for a key that is not there is a bug of the caller.
    const V& at(const K& key) const {
        auto it = find(key);
        if (it == end()) std::abort();
        return it->second;
    }

    bool operator==(const SortedMap&) const = default;

    // Building: keys must come in strictly ascending order.
    void push_back(const K& key, V value) {
        if (!items_.empty() && !(items_.back().first < key)) std::abort();
        items_.emplace_back(key, std::move(value));
    }
    void reserve(std::size_t n) { items_.reserve(n); }

private:
    std::vector<value_type> items_;
};

// A run of values in ascending order: one key's set in a SortedSetMap.
template <class V>
class SortedRange {
public:
    using value_type = V;
    using const_iterator = const V*;
    using iterator = const_iterator;

    SortedRange() = default;
    SortedRange(const V* first, const V* last) : first_(first), last_(last) {}

    const V* begin() const { return first_; }
    const V* end() const { return last_; }
    std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
    bool empty() const { return first_ == last_; }
    const V& front() const { return *first_; }
    bool contains(const V& v) const { return std::binary_search(first_, last_, v); }
    std::size_t count(const V& v) const { return contains(v) ? 1 : 0; }

    friend bool operator==(const SortedRange& a, const SortedRange& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SortedRange& a, const std::vector<V>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const V* first_ = nullptr;
    const V* last_ = nullptr;
};

// Keys in ascending order, each with a non-empty ordered set of values.
template <class K, class V>
class SortedSetMap {
public:
    using key_type = K;
    using mapped_type = SortedRange<V>;
    using value_type = std::pair<K, SortedRange<V>>;

    class const_iterator {
    public:
        using value_type = SortedSetMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        const_iterator(const SortedSetMap* map, std::size_t i) : map_(map), i_(i) {}
        value_type operator*() const { return {map_->keys_[i_], map_->range(i_)}; }
        // The pair lives in the iterator, so `it->second` stays valid as long
        // as `it` does (a range-for over it is safe).
        const value_type* operator->() const {
            current_ = **this;
            return &current_;
        }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const SortedSetMap* map_ = nullptr;
        std::size_t i_ = 0;
        mutable value_type current_{};
    };
    using iterator = const_iterator;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, keys_.size()}; }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }

    const_iterator find(const K& key) const {
        auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || key < *it) return end();
        return {this, static_cast<std::size_t>(it - keys_.begin())};
    }
    bool contains(const K& key) const { return find(key) != end(); }
    std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    // Asking for a key that is not there is a bug of the caller.
    SortedRange<V> at(const K& key) const {
        auto it = find(key);
        if (it == end()) std::abort();
        return (*it).second;
    }

    bool operator==(const SortedSetMap&) const = default;

    // Room for `keys` keys with `values` values in all.
    void reserve(std::size_t keys, std::size_t values) {
        keys_.reserve(keys);
        starts_.reserve(keys);
        values_.reserve(values);
    }

    // Building: (key, value) pairs in strictly ascending order.
    void push_back(const K& key, const V& value) {
        if (keys_.empty() || keys_.back() < key) {
            keys_.push_back(key);
            starts_.push_back(static_cast<std::uint32_t>(values_.size()));
        } else if (key < keys_.back() || !(values_.back() < value)) {
            std::abort();
        }
        values_.push_back(value);
    }

private:
    SortedRange<V> range(std::size_t i) const {
        const std::size_t first = starts_[i], last = i + 1 < starts_.size() ? starts_[i + 1] : values_.size();
        return {values_.data() + first, values_.data() + last};
    }

    std::vector<K> keys_;
    std::vector<std::uint32_t> starts_;  // where each key's values begin
    std::vector<V> values_;
};

}  // namespace ostrel
