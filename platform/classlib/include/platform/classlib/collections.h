#pragma once
// The class library's collections: an array of strings and a linked list walked by position.
#include <list>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/classlib/object.h"

// A place in a CList: valid until its element is removed.
struct CListPosition {};
using POSITION = CListPosition*;

class PLATFORM_CLASSLIB_EXPORT CStringArray : public CObject {
    DECLARE_DYNAMIC(CStringArray)

public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    const std::string& GetAt(INT_PTR index) const {
        return m_items.at(static_cast<std::size_t>(index));
    }
    void SetAt(INT_PTR index, std::string value) {
        m_items.at(static_cast<std::size_t>(index)) = std::move(value);
    }
    std::string& operator[](INT_PTR index) { return m_items.at(static_cast<std::size_t>(index)); }
    const std::string& operator[](INT_PTR index) const { return GetAt(index); }
    // Appends and answers the new element's index.
    INT_PTR Add(std::string value) {
        m_items.push_back(std::move(value));
        return GetUpperBound();
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<std::string> m_items;
};

// A doubly linked list of values. A POSITION names one element; GetNext answers the element at
// the position and moves the position on (null after the last).
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList : public CObject {
public:
    explicit CList(INT_PTR block_size = 10) { (void)block_size; }

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_nodes.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_nodes.empty(); }

    TYPE& GetHead() { return m_nodes.front().value; }
    const TYPE& GetHead() const { return m_nodes.front().value; }
    TYPE& GetTail() { return m_nodes.back().value; }
    const TYPE& GetTail() const { return m_nodes.back().value; }

    POSITION AddHead(ARG_TYPE value) { return link(m_nodes.begin(), value); }
    POSITION AddTail(ARG_TYPE value) { return link(m_nodes.end(), value); }
    POSITION InsertBefore(POSITION position, ARG_TYPE value) {
        return link(node(position)->self, value);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE value) {
        return link(std::next(node(position)->self), value);
    }

    TYPE RemoveHead() {
        TYPE value = std::move(m_nodes.front().value);
        m_nodes.pop_front();
        return value;
    }
    TYPE RemoveTail() {
        TYPE value = std::move(m_nodes.back().value);
        m_nodes.pop_back();
        return value;
    }
    void RemoveAt(POSITION position) { m_nodes.erase(node(position)->self); }
    void RemoveAll() { m_nodes.clear(); }

    POSITION GetHeadPosition() const { return m_nodes.empty() ? nullptr : place(m_nodes.front()); }
    POSITION GetTailPosition() const { return m_nodes.empty() ? nullptr : place(m_nodes.back()); }
    TYPE& GetNext(POSITION& position) { return step(position, true); }
    const TYPE& GetNext(POSITION& position) const {
        return const_cast<CList*>(this)->step(position, true);
    }
    TYPE& GetPrev(POSITION& position) { return step(position, false); }
    const TYPE& GetPrev(POSITION& position) const {
        return const_cast<CList*>(this)->step(position, false);
    }
    TYPE& GetAt(POSITION position) { return node(position)->value; }
    const TYPE& GetAt(POSITION position) const { return node(position)->value; }
    void SetAt(POSITION position, ARG_TYPE value) { node(position)->value = value; }

    // The first element equal to `value` after `start` (from the head when null), or null.
    POSITION Find(ARG_TYPE value, POSITION start = nullptr) const {
        auto it = start == nullptr ? m_nodes.begin() : std::next(node(start)->self);
        for (; it != m_nodes.end(); ++it) {
            if (it->value == value) return place(*it);
        }
        return nullptr;
    }

private:
    // Each node knows its own place in the list, so a position turns back into it in O(1).
    struct Node : CListPosition {
        TYPE value;
        typename std::list<Node>::iterator self;
    };

    static Node* node(POSITION position) { return static_cast<Node*>(position); }
    static POSITION place(const Node& n) { return const_cast<Node*>(&n); }

    POSITION link(typename std::list<Node>::iterator before, ARG_TYPE value) {
        const auto it = m_nodes.insert(before, Node{{}, value, {}});
        it->self = it;
        return place(*it);
    }
    TYPE& step(POSITION& position, bool forward) {
        Node* n = node(position);
        auto it = n->self;
        if (forward) {
            ++it;
            position = it == m_nodes.end() ? nullptr : place(*it);
        } else {
            position = it == m_nodes.begin() ? nullptr : place(*std::prev(it));
        }
        return n->value;
    }

    std::list<Node> m_nodes;
};
