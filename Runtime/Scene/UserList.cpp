#include "Runtime/Scene/UserList.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/MessageIdentifier.h"

void UserListNode::Clear()
{
    if (m_Entry.other != nullptr)
        static_cast<UserList*>(m_Entry.other)->RemoveIndex(m_Entry.indexInOther);
    m_Entry = {nullptr, -1};
}

UserListBase::Entry& UserList::GetEntryInOther(int i)
{
    const Entry& entry = m_Entries[size_t(i)];
    if (entry.indexInOther < 0)
        return static_cast<UserListNode*>(entry.other)->m_Entry;
    return static_cast<UserList*>(entry.other)->m_Entries[size_t(entry.indexInOther)];
}

void UserList::RemoveIndex(int i)
{
    const int last = int(m_Entries.size()) - 1;
    if (i != last)
    {
        m_Entries[size_t(i)] = m_Entries[size_t(last)];
        GetEntryInOther(i).indexInOther = i;
    }
    m_Entries.pop_back();
}

void UserList::AddUser(UserListNode& node)
{
    if (node.m_Entry.other != nullptr)
        static_cast<UserList*>(node.m_Entry.other)->RemoveIndex(node.m_Entry.indexInOther);
    node.m_Entry = {this, int(m_Entries.size())};
    m_Entries.push_back({&node, -1});
}

void UserList::AddUser(UserList& other)
{
    // A list mirrored in itself would be edited while it is walked.
    AssertMsg(&other != this, "A user list cannot be its own user");
    if (&other == this)
        return;
    m_Entries.push_back({&other, int(other.m_Entries.size())});
    other.m_Entries.push_back({this, int(m_Entries.size()) - 1});
}

void UserList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.indexInOther < 0)
            static_cast<UserListNode*>(entry.other)->m_Entry = {nullptr, -1};
        else
            // May renumber a later entry of this list that mirrors the moved one.
            static_cast<UserList*>(entry.other)->RemoveIndex(entry.indexInOther);
    }
    dynamic_array<Entry> empty(m_Entries.get_memory_label());
    m_Entries.swap(empty);
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    for (int i = int(m_Entries.size()) - 1; i >= 0; i = std::min(i, int(m_Entries.size())) - 1)
        SendMessageToObject(m_Entries[size_t(i)].other->GetTarget(), message, data);
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}
