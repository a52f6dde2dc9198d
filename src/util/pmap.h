// PersistentMap: a hash array mapped trie from a value's `id` to the value.
// Copying a map is O(1); a change copies only the path to the changed entry,
// so many versions of one large tree (the undo stack) share almost everything.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace plumeo {

template <class V>
class PersistentMap {
 public:
  using Ptr = std::shared_ptr<const V>;

  size_t size() const { return size_; }

  const V* find(std::string_view key) const {
    const std::shared_ptr<V>* slot = locate(key);
    return slot ? slot->get() : nullptr;
  }

  Ptr find_ptr(std::string_view key) const {
    const std::shared_ptr<V>* slot = locate(key);
    return slot ? Ptr(*slot) : nullptr;
  }

  // The value for change, copied first if any other map version can see it.
  V* find_mut(std::string_view key) {
    if (!locate(key)) return nullptr;
    std::shared_ptr<V>* slot = unique_slot(root_, key, hash(key), 0);
    if (slot->use_count() > 1) *slot = std::make_shared<V>(**slot);
    return slot->get();
  }

  // Inserts or replaces the value stored under v->id.
  void set(Ptr v) {
    std::shared_ptr<V> p = std::const_pointer_cast<V>(std::move(v));
    const uint64_t h = hash(p->id);
    if (set_in(root_, std::move(p), h, 0)) ++size_;
  }

  bool erase(std::string_view key) {
    if (!locate(key)) return false;
    erase_in(root_, key, hash(key), 0);
    --size_;
    return true;
  }

  template <class F>
  void for_each(F&& f) const {
    if (root_) visit(*root_, f);
  }

  // Names this version of the map. Holding it keeps the version's trie
  // alive, so any later change to a map sharing it copies the root and
  // gets a new identity: equal identities mean equal contents.
  std::shared_ptr<const void> identity() const { return root_; }

  // Calls f(old, now) for every key whose value differs between `before` and
  // this map: old is null for a key added, now is null for a key removed.
  // Subtries the two versions share are skipped whole, so comparing a
  // version with the one it was made from costs what changed between them.
  template <class F>
  void diff(const PersistentMap& before, F&& f) const {
    diff_tries(before.root_.get(), root_.get(), 0, f);
  }

 private:
  static constexpr int kBits = 5;
  static constexpr uint64_t kMask = 31;

  struct Trie;
  // Exactly one of sub and leaf is set. Below 64 bits of hash, a trie holds
  // its slots sorted by bit; past them it is a bucket of colliding leaves.
  struct Entry {
    std::shared_ptr<Trie> sub;
    std::shared_ptr<V> leaf;
  };
  struct Trie {
    uint32_t bitmap = 0;
    std::vector<Entry> slots;
  };

  static uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static size_t index(uint32_t bitmap, uint32_t bit) { return std::popcount(bitmap & (bit - 1)); }

  static void make_unique(std::shared_ptr<Trie>& t) {
    if (!t) t = std::make_shared<Trie>();
    else if (t.use_count() > 1) t = std::make_shared<Trie>(*t);
  }

  const std::shared_ptr<V>* locate(std::string_view key) const {
    const Trie* t = root_.get();
    const uint64_t h = hash(key);
    for (int shift = 0; t; shift += kBits) {
      if (shift >= 64) {
        for (const Entry& e : t->slots)
          if (e.leaf->id == key) return &e.leaf;
        return nullptr;
      }
      const uint32_t bit = 1u << ((h >> shift) & kMask);
      if (!(t->bitmap & bit)) return nullptr;
      const Entry& e = t->slots[index(t->bitmap, bit)];
      if (!e.sub) return e.leaf->id == key ? &e.leaf : nullptr;
      t = e.sub.get();
    }
    return nullptr;
  }

  // Precondition: key is present. Makes the path to it unique to this map.
  static std::shared_ptr<V>* unique_slot(std::shared_ptr<Trie>& t, std::string_view key, uint64_t h,
                                         int shift) {
    make_unique(t);
    if (shift >= 64) {
      for (Entry& e : t->slots)
        if (e.leaf->id == key) return &e.leaf;
      return nullptr;
    }
    const uint32_t bit = 1u << ((h >> shift) & kMask);
    Entry& e = t->slots[index(t->bitmap, bit)];
    if (!e.sub) return &e.leaf;
    return unique_slot(e.sub, key, h, shift + kBits);
  }

  // Returns true when the key was new.
  static bool set_in(std::shared_ptr<Trie>& t, std::shared_ptr<V> v, uint64_t h, int shift) {
    make_unique(t);
    if (shift >= 64) {
      for (Entry& e : t->slots)
        if (e.leaf->id == v->id) return (e.leaf = std::move(v)), false;
      t->slots.push_back({nullptr, std::move(v)});
      return true;
    }
    const uint32_t bit = 1u << ((h >> shift) & kMask);
    const size_t i = index(t->bitmap, bit);
    if (!(t->bitmap & bit)) {
      t->slots.insert(t->slots.begin() + i, Entry{nullptr, std::move(v)});
      t->bitmap |= bit;
      return true;
    }
    Entry& e = t->slots[i];
    if (!e.sub) {
      if (e.leaf->id == v->id) return (e.leaf = std::move(v)), false;
      // Two keys share this slot: push the resident one a level down.
      std::shared_ptr<V> old = std::move(e.leaf);
      const uint64_t old_h = hash(old->id);
      set_in(e.sub, std::move(old), old_h, shift + kBits);
    }
    return set_in(e.sub, std::move(v), h, shift + kBits);
  }

  // Precondition: key is present.
  static void erase_in(std::shared_ptr<Trie>& t, std::string_view key, uint64_t h, int shift) {
    make_unique(t);
    if (shift >= 64) {
      for (size_t i = 0; i < t->slots.size(); ++i)
        if (t->slots[i].leaf->id == key) return void(t->slots.erase(t->slots.begin() + i));
      return;
    }
    const uint32_t bit = 1u << ((h >> shift) & kMask);
    const size_t i = index(t->bitmap, bit);
    if (t->slots[i].sub) {
      erase_in(t->slots[i].sub, key, h, shift + kBits);
      if (!t->slots[i].sub->slots.empty()) return;
    }
    t->slots.erase(t->slots.begin() + i);
    t->bitmap &= ~bit;
  }

  template <class F>
  static void visit(const Trie& t, F& f) {
    for (const Entry& e : t.slots) {
      if (e.sub) visit(*e.sub, f);
      else f(Ptr(e.leaf));
    }
  }

  static void gather(const Entry* e, std::vector<const V*>& out) {
    if (!e) return;
    if (!e->sub) return out.push_back(e->leaf.get());
    for (const Entry& s : e->sub->slots) gather(&s, out);
  }
  static void gather(const Trie* t, std::vector<const V*>& out) {
    if (t)
      for (const Entry& s : t->slots) gather(&s, out);
  }

  template <class F>
  static void diff_tries(const Trie* a, const Trie* b, int shift, F& f) {
    if (a == b) return;
    if (!a || !b || shift >= 64) return diff_slow(a, b, f);
    for (uint32_t bits = a->bitmap | b->bitmap; bits; bits &= bits - 1) {
      const uint32_t bit = bits & (~bits + 1);
      const Entry* ea = (a->bitmap & bit) ? &a->slots[index(a->bitmap, bit)] : nullptr;
      const Entry* eb = (b->bitmap & bit) ? &b->slots[index(b->bitmap, bit)] : nullptr;
      if (ea && eb && ea->sub && eb->sub) {
        diff_tries(ea->sub.get(), eb->sub.get(), shift + kBits, f);
      } else if (ea && eb && !ea->sub && !eb->sub && ea->leaf->id == eb->leaf->id) {
        if (ea->leaf != eb->leaf) f(static_cast<const V*>(ea->leaf.get()), static_cast<const V*>(eb->leaf.get()));
      } else {
        diff_slow(ea, eb, f);
      }
    }
  }

  // The slow case: one side missing, a leaf where the other holds a subtrie,
  // or a bucket of colliding keys. Both sides' leaves are matched by key.
  template <class Side, class F>
  static void diff_slow(const Side* a, const Side* b, F& f) {
    std::vector<const V*> old_leaves, new_leaves;
    gather(a, old_leaves);
    gather(b, new_leaves);
    match(old_leaves, new_leaves, f);
  }

  template <class F>
  static void match(const std::vector<const V*>& old_leaves, const std::vector<const V*>& new_leaves, F& f) {
    for (const V* n : new_leaves) {
      auto it = std::find_if(old_leaves.begin(), old_leaves.end(), [&](const V* o) { return o->id == n->id; });
      if (it == old_leaves.end()) f(static_cast<const V*>(nullptr), n);
      else if (*it != n) f(*it, n);
    }
    for (const V* o : old_leaves)
      if (std::none_of(new_leaves.begin(), new_leaves.end(), [&](const V* n) { return n->id == o->id; }))
        f(o, static_cast<const V*>(nullptr));
  }

  std::shared_ptr<Trie> root_;
  size_t size_ = 0;
};

}  // namespace plumeo
