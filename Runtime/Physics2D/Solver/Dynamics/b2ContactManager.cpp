/*
 * Keeps the contact list in step with what the broad phase reports. FindNewContacts makes the
 * broad phase call AddPair for candidate pairs, and AddPair links each accepted contact into three
 * lists: the manager's own and one edge list per body. Collide then walks the manager's list,
 * drops contacts that are filtered out or whose boxes have parted, and updates the rest. Destroy
 * undoes the links of AddPair, so the two must change together.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2ContactManager.h"

#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

b2ContactFilter* b2ContactManager::GetDefaultFilter()
{
    static b2ContactFilter s_defaultFilter;
    return &s_defaultFilter;
}

b2ContactListener* b2ContactManager::GetDefaultListener()
{
    static b2ContactListener s_defaultListener;
    return &s_defaultListener;
}

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr)
    , m_contactCount(0)
    , m_contactFilter(GetDefaultFilter())
    , m_contactListener(GetDefaultListener())
    , m_allocator(nullptr)
{
}

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // The end is reported before any unlinking, while the listener can still reach both fixtures
    // and bodies through the contact.
    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    // The head has no predecessor to patch, so the list pointer itself must move on; the two edge
    // lists below need the same care.
    if (c == m_contactList)
        m_contactList = c->m_next;

    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    // Freed last, because the unlinking above reads the links stored inside the contact.
    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide(bool flaggedOnly)
{
    b2Contact* c = m_contactList;
    while (c)
    {
        // A copy from before the clearing below, since the flaggedOnly test still has to see the
        // new-contact flag.
        const uint32_t flags = c->m_flags;
        // The island flag goes here too, so the step's island search needs
        // no walk of its own over contacts that are out of cache by then.
        c->m_flags &= ~static_cast<uint32_t>(b2Contact::e_newContactFlag | b2Contact::e_islandFlag);

        // A skipped contact gets no filter, overlap test or update in this pass, yet it has
        // already lost its new-contact flag.
        if (flaggedOnly && (flags & (b2Contact::e_newContactFlag | b2Contact::e_filterFlag)) == 0)
        {
            c = c->GetNext();
            continue;
        }

        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        const int32_t indexA = c->GetChildIndexA();
        const int32_t indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                // The next link must be read before Destroy gives the contact's memory back.
                b2Contact* cNuke = c;
                c = cNuke->GetNext();
                Destroy(cNuke);
                continue;
            }
            // Cleared once the pair has passed, so later passes don't ask the filter again until
            // something flags the contact.
            c->m_flags &= ~static_cast<uint32_t>(b2Contact::e_filterFlag);
        }

        const bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        // A dynamic body asleep on static ground makes both sides inactive: the contact is kept as
        // it was, without an overlap test.
        if (!activeA && !activeB)
        {
            c = c->GetNext();
            continue;
        }

        const int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        const int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        // This tests the broad phase's boxes, not the shapes, so a contact outlives the end of
        // touching for as long as the boxes overlap.
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* cNuke = c;
            c = cNuke->GetNext();
            Destroy(cNuke);
            continue;
        }

        c->Update(m_contactListener);
        // The link is read after the update, so the contact must still exist when the listener
        // returns.
        c = c->GetNext();
    }
}

void b2ContactManager::FindNewContacts() { m_broadPhase.UpdatePairs(this); }

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    // The user data is the proxy address that b2Fixture::CreateProxies gave to the broad phase.
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);

    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    const int32_t indexA = proxyA->childIndex;
    const int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (bodyA == bodyB)
        return;

    // A pair can be reported again while its contact lives, for instance after Refilter. Both
    // orders are compared because the factory may have stored the sides swapped.
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const b2Fixture* fA = edge->contact->GetFixtureA();
        const b2Fixture* fB = edge->contact->GetFixtureB();
        const int32_t iA = edge->contact->GetChildIndexA();
        const int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    // Nothing is linked or counted yet, so a null result can simply return.
    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;

    // The factory may have swapped the two sides.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    c->m_flags |= b2Contact::e_newContactFlag;

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = c;
    m_contactList = c;

    // The edges are part of the contact and need no allocation. Node A must hang on the list of
    // fixture A's body, because Destroy looks for it there.
    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList != nullptr)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList != nullptr)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // Pairs with a sensor leave sleeping bodies asleep.
    if (!fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }

    ++m_contactCount;
}
