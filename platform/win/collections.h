// The class library's small collections, as the program uses them: lists of strings and of
// pointers walked with POSITION values, growable arrays of bytes and of double words and a
// string-keyed pointer map.
// A POSITION stays valid until its element is removed. Out-of-range indexes and null
// positions are ignored (reads give an empty value) instead of being undefined.
#pragma once

#include "platform/win/cstring.h"
#include "platform/win/types.h"

#include <algorithm>
#include <map>
#include <vector>

struct __POSITION;
using POSITION = __POSITION*;

// A doubly linked list of values with the class library's list interface.
template <typename T>
class CListOf {
public:
    CListOf() = default;
    explicit CListOf(int /*blockSize*/) {}
    CListOf(const CListOf&) = delete;
    CListOf& operator=(const CListOf&) = delete;
    ~CListOf() { RemoveAll(); }

    int GetCount() const { return count_; }
    int GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }

    POSITION AddHead(const T& v) { return Link(new Node{v, nullptr, head_}); }
    POSITION AddTail(const T& v) { return Link(new Node{v, tail_, nullptr}); }
    POSITION InsertBefore(POSITION pos, const T& v) {
        Node* at = N(pos);
        return at ? Link(new Node{v, at->prev, at}) : AddHead(v);
    }
    POSITION InsertAfter(POSITION pos, const T& v) {
        Node* at = N(pos);
        return at ? Link(new Node{v, at, at->next}) : AddTail(v);
    }

    T& GetHead() { return head_ ? head_->value : empty_; }
    T& GetTail() { return tail_ ? tail_->value : empty_; }
    T RemoveHead() { return Take(head_); }
    T RemoveTail() { return Take(tail_); }
    void RemoveAt(POSITION pos) { Take(N(pos)); }
    void RemoveAll() {
        while (head_)
            Take(head_);
    }

    POSITION GetHeadPosition() const { return P(head_); }
    POSITION GetTailPosition() const { return P(tail_); }
    // The value at pos; pos moves to the next (or previous) element, null after the last.
    T& GetNext(POSITION& pos) {
        Node* n = N(pos);
        if (!n) return empty_;
        pos = P(n->next);
        return n->value;
    }
    T& GetPrev(POSITION& pos) {
        Node* n = N(pos);
        if (!n) return empty_;
        pos = P(n->prev);
        return n->value;
    }
    T& GetAt(POSITION pos) { return N(pos) ? N(pos)->value : empty_; }
    void SetAt(POSITION pos, const T& v) {
        if (N(pos)) N(pos)->value = v;
    }
    // The first element equal to v after start (from the head when start is null).
    POSITION Find(const T& v, POSITION start = nullptr) const {
        for (Node* n = start ? N(start)->next : head_; n; n = n->next) {
            if (n->value == v) return P(n);
        }
        return nullptr;
    }
    POSITION FindIndex(int index) const {
        Node* n = index >= 0 ? head_ : nullptr;
        while (n && index-- > 0)
            n = n->next;
        return P(n);
    }

private:
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }
    POSITION Link(Node* n) {
        (n->prev ? n->prev->next : head_) = n;
        (n->next ? n->next->prev : tail_) = n;
        ++count_;
        return P(n);
    }
    T Take(Node* n) {
        if (!n) return T();
        (n->prev ? n->prev->next : head_) = n->next;
        (n->next ? n->next->prev : tail_) = n->prev;
        --count_;
        T v = n->value;
        delete n;
        return v;
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
    T empty_{};
};

using CStringList = CListOf<CString>;
using CPtrList = CListOf<void*>;

// A growable array of plain values with the class library's array interface.
template <typename T>
class CArrayOf {
public:
    int GetSize() const { return static_cast<int>(v_.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return v_.empty(); }
    void SetSize(int size, int /*growBy*/ = -1) { v_.resize(size > 0 ? size : 0); }
    T* GetData() { return v_.data(); }
    const T* GetData() const { return v_.data(); }
    T GetAt(int i) const { return InRange(i) ? v_[i] : T{}; }
    void SetAt(int i, T value) {
        if (InRange(i)) v_[i] = value;
    }
    // Grows the array when i lies past its end, as the class library does.
    void SetAtGrow(int i, T value) {
        if (i < 0) return;
        if (i >= GetSize()) v_.resize(static_cast<std::size_t>(i) + 1);
        v_[i] = value;
    }
    T& ElementAt(int i) {
        if (InRange(i)) return v_[i];
        scratch_ = T{};
        return scratch_;
    }
    T& operator[](int i) { return ElementAt(i); }
    T operator[](int i) const { return GetAt(i); }
    int Add(T value) {
        v_.push_back(value);
        return GetSize() - 1;
    }
    int Append(const CArrayOf& other) {
        int at = GetSize();
        v_.insert(v_.end(), other.v_.begin(), other.v_.end());
        return at;
    }
    void Copy(const CArrayOf& other) { v_ = other.v_; }
    void RemoveAll() { v_.clear(); }
    void RemoveAt(int i, int count = 1) {
        if (!InRange(i) || count <= 0) return;
        v_.erase(v_.begin() + i, v_.begin() + std::min(GetSize(), i + count));
    }
    void InsertAt(int i, T value, int count = 1) {
        if (i < 0 || count <= 0) return;
        if (i > GetSize()) v_.resize(i);
        v_.insert(v_.begin() + i, static_cast<std::size_t>(count), value);
    }

private:
    bool InRange(int i) const { return i >= 0 && i < GetSize(); }
    std::vector<T> v_;
    T scratch_{};  // what an index out of range reaches
};

using CByteArray = CArrayOf<BYTE>;
using CDWordArray = CArrayOf<DWORD>;

// A map from strings (compared byte for byte) to pointers.
class CMapStringToPtr {
public:
    CMapStringToPtr() = default;
    explicit CMapStringToPtr(int /*blockSize*/) {}
    int GetCount() const { return static_cast<int>(m_.size()); }
    BOOL IsEmpty() const { return m_.empty(); }
    BOOL Lookup(const char* key, void*& value) const {
        auto it = m_.find(key ? key : "");
        if (it == m_.end()) return FALSE;
        value = it->second;
        return TRUE;
    }
    void SetAt(const char* key, void* value) { m_[key ? key : ""] = value; }
    void*& operator[](const char* key) { return m_[key ? key : ""]; }
    BOOL RemoveKey(const char* key) { return m_.erase(key ? key : "") ? TRUE : FALSE; }
    void RemoveAll() { m_.clear(); }
    // Walks the map in key order; the position is null after the last entry. Removing the
    // entry just returned keeps the walk valid.
    POSITION GetStartPosition() const { return m_.empty() ? nullptr : Pos(&*m_.begin()); }
    void GetNextAssoc(POSITION& pos, CString& key, void*& value) const {
        if (pos == nullptr) return;
        auto it = m_.find(reinterpret_cast<const Entry*>(pos)->first);
        key = it->first.c_str();
        value = it->second;
        ++it;
        pos = it == m_.end() ? nullptr : Pos(&*it);
    }

private:
    using Entry = std::pair<const std::string, void*>;
    static POSITION Pos(const Entry* e) {
        return reinterpret_cast<POSITION>(const_cast<Entry*>(e));
    }
    std::map<std::string, void*> m_;
};
