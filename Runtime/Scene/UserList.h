#pragma once
// Links recording which objects depend on an object. A UserList is a growable
// list of links; a UserListNode is the single link of an object that depends
// on one list. Every link is known on both sides with its position there, so
// either side removes it in constant time and the other side stays right.
// Invariant: entry i of list L with other side O is mirrored by O's entry
// (L, i): the node's own entry, or O's entry at "index in other".
// Threading: main thread only.
// Ownership: lists and nodes are members of their target objects; a link
// only points at the other side. Destroying a list or node unlinks it first.
// Errors: none; linking a list to itself is refused (debug builds assert).
#include <cstddef>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
struct MessageIdentifier;
struct MessageData;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        int indexInOther; // position of the mirror in the other list; -1 when the other side is a node
    };

    explicit UserListBase(Object* target) : m_Target(target) {}
    Object* GetTarget() const { return m_Target; }

protected:
    Object* m_Target;
};

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* target) : UserListBase(target) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Unlinks the node from its list, if any.
    void Clear();
    bool IsConnected() const { return m_Entry.other != nullptr; }

private:
    friend class UserList;
    friend struct UserListTestAccess;

    Entry m_Entry{nullptr, -1};
};

class UserList : public UserListBase
{
public:
    explicit UserList(Object* target) : UserListBase(target) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // A node already linked elsewhere (or here) moves to the end of this list.
    void AddUser(UserListNode& node);
    // Links the two lists to each other; every call adds one more link.
    void AddUser(UserList& other);
    // Unlinks every entry from its other side and frees the storage.
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }

    // Delivers to the target of every other side, last entry first. A user
    // handling it may unlink itself or entries already visited (at or after
    // the current position): no one is then skipped or reached twice.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

    size_t GetSize() const { return m_Entries.size(); }

private:
    friend class UserListNode;
    friend struct UserListTestAccess;

    // Moves the last entry into place i and tells its mirror; the mirror of
    // the removed entry is the caller's to fix.
    void RemoveIndex(int i);
    Entry& GetEntryInOther(int i);

    dynamic_array<Entry> m_Entries{kMemDynamicArray};
};
