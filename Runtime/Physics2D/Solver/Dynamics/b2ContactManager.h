#pragma once
// Turns broad-phase pairs into contacts, keeps the world's contact list,
// runs the contact filter and listener, and destroys contacts whose fat boxes
// part. Owned by its world; main thread only.
#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"

#include <cstdint>

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager : public b2PairCallback
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // Broad-phase callback: makes the contact of a new pair unless it exists
    // or the bodies or the filter reject it.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB) override;
    void FindNewContacts();
    // flaggedOnly visits only contacts made since the last pass and contacts
    // flagged for filtering.
    void Collide(bool flaggedOnly);
    void Destroy(b2Contact* c);

    // The process-wide defaults in place until the world gets the engine's.
    static b2ContactFilter* GetDefaultFilter();
    static b2ContactListener* GetDefaultListener();

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
};
