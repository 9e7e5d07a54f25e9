#pragma once
// A hash map with MFC CMap's iteration order, for the places where the system's behaviour
// depends on that order (the table logic picks "the first user in iteration order").
//
// The order: buckets in ascending index, and within a bucket from the newest entry to the
// oldest. An entry's bucket is HashKey(key) % hash-table size (17 unless InitHashTable chose
// another while the map was empty). HashKey is CMap's: key >> 4 (as an unsigned 32-bit value)
// for integers, and for text h = h * 33 + c over its characters, each byte taken as a signed
// char as the 32-bit compiler did. Replacing the value of an existing key keeps its place.
// When the last entry is removed the bucket array is freed, as CMap frees it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

struct CMapHashKey {
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    std::uint32_t operator()(T key) const
    {
        return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(key)) >> 4;
    }
    std::uint32_t operator()(std::string_view key) const
    {
        std::uint32_t h = 0;
        for (char c : key) {
            h = (h << 5) + h + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
        }
        return h;
    }
    std::uint32_t operator()(const std::string& key) const { return (*this)(std::string_view(key)); }
};

template <typename K, typename V, typename Hash = CMapHashKey>
class OrderedMap {
public:
    struct Entry {
        const K key;
        V value;
    };

private:
    struct Node {
        Entry entry;
        Node* next;
    };

public:
    class iterator {
    public:
        Entry& operator*() const { return node_->entry; }
        Entry* operator->() const { return &node_->entry; }
        iterator& operator++()
        {
            node_ = map_->NextNode(bucket_, node_);
            return *this;
        }
        bool operator==(const iterator& o) const { return node_ == o.node_; }
        bool operator!=(const iterator& o) const { return node_ != o.node_; }

    private:
        friend class OrderedMap;
        iterator(const OrderedMap* map, std::size_t bucket, Node* node)
            : map_(map), bucket_(bucket), node_(node)
        {
        }
        const OrderedMap* map_;
        std::size_t bucket_;
        Node* node_;
    };

    explicit OrderedMap(std::uint32_t hashSize = 17) : hashSize_(hashSize ? hashSize : 17) {}
    ~OrderedMap() { RemoveAll(); }
    OrderedMap(const OrderedMap&) = delete;
    OrderedMap& operator=(const OrderedMap&) = delete;
    OrderedMap(OrderedMap&& o) noexcept
        : buckets_(std::move(o.buckets_)), count_(o.count_), hashSize_(o.hashSize_)
    {
        o.buckets_.clear();
        o.count_ = 0;
    }

    // Only while the map is empty, as CMap allows.
    bool InitHashTable(std::uint32_t hashSize)
    {
        if (count_ != 0 || hashSize == 0) {
            return false;
        }
        buckets_.clear();
        hashSize_ = hashSize;
        return true;
    }
    std::uint32_t GetHashTableSize() const { return hashSize_; }
    std::size_t GetCount() const { return count_; }
    std::size_t size() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // The value of key, inserted (value-initialised, at the front of its bucket) when absent.
    V& operator[](const K& key)
    {
        if (Node* n = FindNode(key)) {
            return n->entry.value;
        }
        return Insert(key, V{})->entry.value;
    }
    void SetAt(const K& key, V value)
    {
        if (Node* n = FindNode(key)) {
            n->entry.value = std::move(value);
        } else {
            Insert(key, std::move(value));
        }
    }
    bool Lookup(const K& key, V& out) const
    {
        if (const Node* n = FindNode(key)) {
            out = n->entry.value;
            return true;
        }
        return false;
    }
    V* Find(const K& key)
    {
        Node* n = FindNode(key);
        return n ? &n->entry.value : nullptr;
    }
    const V* Find(const K& key) const
    {
        const Node* n = FindNode(key);
        return n ? &n->entry.value : nullptr;
    }
    bool Contains(const K& key) const { return FindNode(key) != nullptr; }

    bool RemoveKey(const K& key)
    {
        if (buckets_.empty()) {
            return false;
        }
        Node** link = &buckets_[BucketOf(key)];
        for (Node* n = *link; n; link = &n->next, n = n->next) {
            if (n->entry.key == key) {
                *link = n->next;
                delete n;
                if (--count_ == 0) {
                    buckets_.clear();
                    buckets_.shrink_to_fit();
                }
                return true;
            }
        }
        return false;
    }
    // Removes the entry at it and returns the iterator to the entry that followed it.
    iterator erase(iterator it)
    {
        iterator next = it;
        ++next;
        const bool last = count_ == 1;
        RemoveKey(it->key);
        return last ? end() : next;
    }
    void RemoveAll()
    {
        for (Node* head : buckets_) {
            while (head) {
                Node* next = head->next;
                delete head;
                head = next;
            }
        }
        buckets_.clear();
        buckets_.shrink_to_fit();
        count_ = 0;
    }

    iterator begin() const { return iterator(this, 0, FirstFrom(0, nullptr)); }
    iterator end() const { return iterator(this, 0, nullptr); }

private:
    std::size_t BucketOf(const K& key) const { return Hash{}(key) % hashSize_; }

    Node* FindNode(const K& key) const
    {
        if (buckets_.empty()) {
            return nullptr;
        }
        for (Node* n = buckets_[BucketOf(key)]; n; n = n->next) {
            if (n->entry.key == key) {
                return n;
            }
        }
        return nullptr;
    }

    Node* Insert(const K& key, V value)
    {
        if (buckets_.empty()) {
            buckets_.assign(hashSize_, nullptr);
        }
        Node*& head = buckets_[BucketOf(key)];
        head = new Node{Entry{key, std::move(value)}, head};
        ++count_;
        return head;
    }

    // The first node at or after bucket b; sets b to its bucket.
    Node* FirstFrom(std::size_t b, std::size_t* where) const
    {
        for (; b < buckets_.size(); ++b) {
            if (buckets_[b]) {
                if (where) {
                    *where = b;
                }
                return buckets_[b];
            }
        }
        return nullptr;
    }

    Node* NextNode(std::size_t& bucket, Node* node) const
    {
        if (node->next) {
            return node->next;
        }
        return FirstFrom(BucketOfNode(node) + 1, &bucket);
    }
    std::size_t BucketOfNode(const Node* node) const { return BucketOf(node->entry.key); }

    std::vector<Node*> buckets_;
    std::size_t count_ = 0;
    std::uint32_t hashSize_;
};

}  // namespace host
