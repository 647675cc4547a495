#pragma once

#include <cassert>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "state/string_key.hpp"

namespace velloquin::state {

// A least-recently-used map from text keys to values, holding at most `capacity` entries.
// Not synchronised: its owner guards it.
//
// The use order is a list, least recently used first; the index maps each key to its list
// node, so a lookup, a store and an eviction each cost O(1). The index's keys are views of
// the key stored in the node, which never moves while the node exists.
template <class V>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {
    assert(capacity_ > 0);
    index_.reserve(capacity_ + 1);
  }
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // A copy of the value, and the key becomes the most recently used. A miss changes
  // nothing, and a lookup never evicts.
  std::optional<V> lookup(std::string_view key) {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    std::optional<V> copy(found->second->value);
    entries_.splice(entries_.end(), entries_, found->second);
    return copy;
  }

  // Inserts or replaces the value under the key, makes the key the most recently used,
  // and evicts from the least recently used end while more than `capacity` remain.
  void store(std::string key, V value) {
    if (auto found = index_.find(std::string_view(key)); found != index_.end()) {
      found->second->value = std::move(value);
      entries_.splice(entries_.end(), entries_, found->second);
      return;
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
    auto node = std::prev(entries_.end());
    try {
      index_.emplace(std::string_view(node->key), node);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    while (entries_.size() > capacity_) {
      index_.erase(std::string_view(entries_.front().key));
      entries_.pop_front();
    }
  }

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t capacity() const noexcept { return capacity_; }

  // Keys from least to most recently used.
  template <class F>
  void for_each_key(F&& visit) const {
    for (const Entry& entry : entries_) visit(std::string_view(entry.key));
  }

 private:
  struct Entry {
    std::string key;
    V value;
  };
  using Node = typename std::list<Entry>::iterator;

  std::size_t capacity_;
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, Node, StringKeyHash, StringKeyEqual> index_;
};

}  // namespace velloquin::state
