#pragma once
// An intrusive list element that knows the object owning it: what the
// active-object lists and the behaviour managers link. Main thread only,
// like the lists that hold it. A node leaves its list when it dies, so a
// list never keeps a link to freed memory.
#include "Runtime/Serialize/BaseClasses/ListElement.h"

template<class T>
class ListNode : public ListElement
{
public:
    explicit ListNode(T* data) : m_Data(data) {}
    ~ListNode() { RemoveFromList(); }

    T* GetData() const { return m_Data; }
    ListNode* GetNextNode() const { return static_cast<ListNode*>(GetNext()); }
    ListNode* GetPrevNode() const { return static_cast<ListNode*>(GetPrev()); }

private:
    T* m_Data;
};

// A list head that can hand all its members to another, empty head in
// constant time and start over empty.
class ListHead : public ListElementRoot
{
public:
    // Moves every member onto target, which must be empty; order kept.
    void MoveAllTo(ListHead& target)
    {
        if (empty())
            return;
        // The target joins the ring in front of the first member, then this
        // head leaves it: the ring is now target, members in order.
        target.InsertInList(begin());
        RemoveFromList();
        m_Prev = this;
        m_Next = this;
    }
    // Appends every member of source, order kept.
    void AppendAll(ListHead& source)
    {
        if (source.empty())
            return;
        if (empty())
        {
            source.MoveAllTo(*this);
            return;
        }
        while (!source.empty())
            source.begin()->InsertInList(this);
    }
    // Unlinks every member.
    void UnlinkAll()
    {
        while (!empty())
            begin()->RemoveFromList();
    }
};
