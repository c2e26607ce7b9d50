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
    bool RemoveFromList();
    // Links this element immediately before position (a root or a linked
    // element), leaving any list it was in first. Before itself: no change.
    void InsertInList(ListElement* position);
    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

protected:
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
};
