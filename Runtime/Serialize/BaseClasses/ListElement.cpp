/*
 * Links and unlinks elements of an intrusive circular list by rewriting the neighbours' pointers;
 * a null m_Prev marks an element as unlinked.
 */
#include "Runtime/Serialize/BaseClasses/ListElement.h"

bool ListElement::RemoveFromList()
{
    if (!IsInList())
        return false;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = nullptr;
    m_Next = nullptr;
    return true;
}

void ListElement::InsertInList(ListElement* position)
{
    if (position == this)
        return;
    if (IsInList())
        RemoveFromList();
    m_Prev = position->m_Prev;
    m_Next = position;
    m_Prev->m_Next = this;
    position->m_Prev = this;
}
