#pragma once
// The two-pointer link that objects embed to take part in intrusive circular
// lists without allocation. A list is closed through a root element its owner
// embeds (ListElementRoot). Not synchronised: a list and its elements are used
// by one thread at a time; an element must leave its list before it dies.
class ListElement
{
public:
    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    // Unlinks; false (and no change) when not linked.
    bool RemoveFromList()
    {
        if (!IsInList())
            return false;
        Unlink();
        m_Prev = nullptr;
        m_Next = nullptr;
        return true;
    }
    // Links this element immediately before position (a root or a linked
    // element), leaving any list it was in first. Before itself: no change.
    // Inline: update passes relink every node once per pass.
    void InsertInList(ListElement* position)
    {
        if (position == this)
            return;
        if (IsInList())
            Unlink(); // both links are overwritten below
        ListElement* prev = position->m_Prev;
        m_Prev = prev;
        m_Next = position;
        prev->m_Next = this;
        position->m_Prev = this;
    }
    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

protected:
    friend class ListElementRoot;

    // Joins the neighbours; this element's own links are left as they were.
    void Unlink()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
    }

    ListElement* m_Prev = nullptr;
    ListElement* m_Next = nullptr;
};

// The root of a circular list: an empty list links to itself; inserting
// before the root appends.
class ListElementRoot : public ListElement
{
public:
    ListElementRoot()
    {
        m_Prev = this;
        m_Next = this;
    }
    bool empty() const { return m_Next == this; }
    void push_back(ListElement& element) { element.InsertInList(this); }
    void push_front(ListElement& element) { element.InsertInList(m_Next); }
    ListElement* begin() const { return m_Next; }
    const ListElement* end() const { return this; }

    // Moves first, which must be the first member, to just before position
    // (a root or an element of another list); returns the member that is
    // first now (this root when none is left). What a pass over a list does
    // per member, so it skips the general case's checks.
    ListElement* MoveFirstBefore(ListElement* first, ListElement* position)
    {
        ListElement* next = first->m_Next;
        m_Next = next;
        next->m_Prev = this;
        ListElement* prev = position->m_Prev;
        first->m_Prev = prev;
        first->m_Next = position;
        prev->m_Next = first;
        position->m_Prev = first;
        return next;
    }
};
