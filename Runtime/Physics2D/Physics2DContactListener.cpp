/*
 * Turns the solver's contact callbacks into the enter, stay and exit messages of 2D physics. The
 * callbacks keep one record for a pair of colliders, however many fixtures of theirs touch, and
 * move it through a small set of states. DispatchMessages then settles the states, copies what
 * must be told into a queue, erases finished records and sends from the copies. Records sit in a
 * table keyed by the pair, and lists by collider and rigidbody find them when one of those changes
 * or goes away. Removals during a send mark the queued copies dead, since those are no longer tied
 * to the table.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/MessageIdentifier.h"

namespace
{
bool HoldsCollider(const Physics2DContactRecord& record, const Collider2D* collider)
{
    return record.colliderA == collider || record.colliderB == collider;
}

// A pair is live from its first touch until it ends. Ended, dead and rebuilding records are not
// live, so the touch queries answer false for them.
bool IsLive(int32_t state) { return state == kPhysics2DContactBegan || state == kPhysics2DContactTouching; }

// Decides in EndContact whether an exit message is still due: a pair with an inactive object or a
// disabled collider dies silently.
bool OnActiveObject(const Collider2D* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr && collider->GetGameObject().IsActive() && collider->GetEnabled();
}

b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& p)
{
    // Without a body the point counts as standing still.
    if (body == nullptr)
        return b2Vec2(0, 0);
    const b2Vec2& v = body->GetLinearVelocity();
    const b2Vec2& c = body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    // Linear velocity plus the part due to spin. With v = (1, 0), w = 2 and the point 3 above the
    // center, the result is (1 - 2 * 3, 0) = (-5, 0).
    return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
}

const b2Body* VelocityBody(const Rigidbody2D* rigidbody)
{
    return rigidbody != nullptr && rigidbody->GetBody() != nullptr ? rigidbody->GetBody() : GetGroundBody();
}

// A body names its rigidbody only while it is that rigidbody's body, so the
// fixture's body, already at hand, spares reading the rigidbody.
const b2Body* VelocityBody(const Rigidbody2D* rigidbody, const b2Body* fixtureBody)
{
    // The null test comes first, since a collider without a rigidbody must fall through to the
    // ground body.
    if (rigidbody != nullptr && fixtureBody->GetUserData() == rigidbody)
        return fixtureBody;
    return VelocityBody(rigidbody);
}

// A rigidbody without a solver body counts as asleep. The argument must not be null;
// DispatchMessages tests that first.
bool Asleep(const Rigidbody2D* rigidbody) { return rigidbody->GetBody() == nullptr || !rigidbody->GetBody()->IsAwake(); }

// Whether any class receives one of the contact messages. Without one every
// send would find no receiver, so nothing needs queueing.
bool AnyContactReceiver()
{
    const MessageHandler* handler = Velka::GameObject::s_MessageHandler;
    if (handler == nullptr)
        return false;
    for (const MessageIdentifier* message :
         {&kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D, &kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D})
    {
        // The handler keeps a row of callbacks for a message, one slot a class. A single filled
        // slot is enough to make queueing worthwhile.
        const MessageCallback* receivers = handler->GetMessageReceivers(message->m_MessageNumber);
        if (receivers == nullptr)
            continue;
        for (int c = 0; c < handler->GetClassCount(); ++c)
            if (receivers[c] != nullptr)
                return true;
    }
    return false;
}

constexpr size_t kEntriesPerBlock = 256;

// Gives each listener its own number, by which ContactEntry knows that a pointer noted in a
// contact is its own. Zero is skipped on wrapping, because it marks a contact with nothing noted.
uint32_t NextStamp()
{
    static uint32_t last = 0;
    if (++last == 0)
        ++last;
    return last;
}
} // namespace

// The tables need two reserved keys, one for empty slots and one for deleted ones, set before the
// first insertion. Null and the all-ones address are used because no collider lives there;
// BeginContact and Link turn null away, so a reserved key is not inserted.
Physics2DContactListener::Physics2DContactListener() : m_Stamp(NextStamp())
{
    m_Records.set_empty_key(RecordKey{Physics2DManager::ColliderPair(nullptr, nullptr), 0});
    const auto* allOnes = reinterpret_cast<const Collider2D*>(~uintptr_t(0));
    m_Records.set_deleted_key(RecordKey{Physics2DManager::ColliderPair(allOnes, allOnes), 0});
    m_RecordsByObject.set_empty_key(nullptr);
    m_RecordsByObject.set_deleted_key(allOnes);
}

// The pair is put in a fixed order, so (a, b) and (b, a) find the same record. The hash is kept in
// the key, to be computed once.
Physics2DContactListener::RecordKey Physics2DContactListener::MakeKey(const Collider2D* a, const Collider2D* b)
{
    const Physics2DManager::ColliderPair pair = Physics2DManager::OrderedPair(a, b);
    return RecordKey{pair, uint32_t(Physics2DManager::ColliderPairHash()(pair))};
}

// Builds the same key from the order numbers the fixtures carry, without asking the colliders.
// Orders 7 and 4 give the pair (cb, ca) and the hash of (4, 7). It must agree with the other
// MakeKey, or FindRecord would miss records made in BeginContact.
Physics2DContactListener::RecordKey Physics2DContactListener::MakeKey(const b2Fixture* a, const b2Fixture* b)
{
    const int32_t orderA = a->GetOwnerOrder(), orderB = b->GetOwnerOrder();
    const Collider2D* ca = FixtureCollider(a);
    const Collider2D* cb = FixtureCollider(b);
    const bool inOrder = orderA < orderB;
    const Physics2DManager::ColliderPair pair = inOrder ? Physics2DManager::ColliderPair(ca, cb) : Physics2DManager::ColliderPair(cb, ca);
    const uint32_t hash = inOrder ? Physics2DManager::HashInstanceIDs(uint32_t(orderA), uint32_t(orderB))
                                  : Physics2DManager::HashInstanceIDs(uint32_t(orderB), uint32_t(orderA));
    return RecordKey{pair, hash};
}

void Physics2DContactListener::Link(const void* object, const RecordKey& key, RecordEntry& entry, Membership membership)
{
    if (object == nullptr)
        return;
    std::vector<ListedRecord>& list = m_RecordsByObject[object];
    // The size before the push is the index the new item will get. Unlink relies on it to find the
    // item without a search.
    entry.positions[membership] = uint32_t(list.size());
    list.push_back(ListedRecord{key, membership});
}

void Physics2DContactListener::Unlink(const void* object, RecordEntry& entry, Membership membership)
{
    auto found = object != nullptr ? m_RecordsByObject.find(object) : m_RecordsByObject.end();
    if (found == m_RecordsByObject.end())
        return;
    std::vector<ListedRecord>& list = found->second;
    const uint32_t position = entry.positions[membership];
    // The last item fills the gap, so removal takes constant time but changes the order. Removing
    // position 1 of four moves item 3 to 1, and the moved record must then be told its new
    // position. It may be this same record under another membership.
    if (position + 1 < list.size())
    {
        const ListedRecord moved = list.back();
        list[position] = moved;
        auto movedEntry = m_Records.find(moved.key);
        if (movedEntry != m_Records.end())
            movedEntry->second->positions[moved.membership] = position;
    }
    list.pop_back();
    // An empty list is dropped from the table; EraseObjectRecords ends its loop on that.
    if (list.empty())
        m_RecordsByObject.erase(found);
}

Physics2DContactListener::RecordEntry* Physics2DContactListener::AcquireEntry(const RecordKey& key)
{
    // After more releases than records in use (a scene torn down) the free
    // entries go back in address order, so that the next records lie in the
    // order they are made, as the solver's contacts do, not scattered.
    if (m_UnsortedReleases >= kEntriesPerBlock && m_UnsortedReleases > m_Records.size())
    {
        // Sorted from high to low because entries are taken from the back, so the lowest address
        // goes out first. 300 releases with 100 records in use lead here; with 400 in use they do
        // not.
        std::sort(m_FreeEntries.begin(), m_FreeEntries.end(), std::greater<RecordEntry*>());
        m_UnsortedReleases = 0;
    }
    if (m_FreeEntries.empty())
    {
        // Entries are allocated in blocks that stay where they are. The table, the contacts and
        // the written list all hold pointers to them, which must survive growth.
        m_EntryBlocks.push_back(std::make_unique<RecordEntry[]>(kEntriesPerBlock));
        RecordEntry* block = m_EntryBlocks.back().get();
        // Taken from the back: the block's first entry goes first.
        for (size_t i = kEntriesPerBlock; i-- > 0;)
        {
            block[i].key = RecordKey{Physics2DManager::ColliderPair(nullptr, nullptr), 0};
            m_FreeEntries.push_back(&block[i]);
        }
    }
    RecordEntry* entry = m_FreeEntries.back();
    m_FreeEntries.pop_back();
    entry->key = key;
    return entry;
}

void Physics2DContactListener::ReleaseEntry(RecordEntry* entry)
{
    *entry = RecordEntry();
    // The null pair marks the entry as free. SettleWrittenRecords skips such entries, and
    // ContactEntry cannot match one that a contact still points to.
    entry->key = RecordKey{Physics2DManager::ColliderPair(nullptr, nullptr), 0};
    m_FreeEntries.push_back(entry);
    ++m_UnsortedReleases;
}

void Physics2DContactListener::EraseRecord(RecordTable::iterator it)
{
    RecordEntry& entry = *it->second;
    // Unlinking comes before the erasure: it reads the key through the iterator, and when the
    // moved item belongs to this same record it must still be found in the table. The entry is
    // released last, since that wipes it.
    Unlink(it->first.pair.first, entry, kFirstCollider);
    Unlink(it->first.pair.second, entry, kSecondCollider);
    Unlink(entry.record.rigidbodyA, entry, kRigidbodyA);
    Unlink(entry.record.rigidbodyB, entry, kRigidbodyB);
    m_Records.erase(it);
    ReleaseEntry(&entry);
}

Physics2DContactListener::RecordEntry* Physics2DContactListener::ContactEntry(b2Contact* contact, const RecordKey& key)
{
    auto* noted = static_cast<RecordEntry*>(contact->GetUserData());
    // The stamp is compared before the entry is read, because a pointer noted by another listener
    // may lead nowhere. The key test then catches an entry that has been reused for another pair.
    if (noted != nullptr && contact->GetUserStamp() == m_Stamp && noted->key == key)
        return noted;
    auto found = m_Records.find(key);
    if (found == m_Records.end())
    {
        // Clears the note, so that the stale pointer is not examined again.
        contact->SetUserData(nullptr, 0);
        return nullptr;
    }
    contact->SetUserData(found->second, m_Stamp);
    return found->second;
}

void Physics2DContactListener::EraseObjectRecords(const void* object)
{
    // Each erasure takes the last of the object's records off its list.
    for (auto found = m_RecordsByObject.find(object); found != m_RecordsByObject.end(); found = m_RecordsByObject.find(object))
        EraseRecord(m_Records.find(found->second.back().key));
}

void Physics2DContactListener::BeginContact(b2Contact* contact)
{
    if (Effector2D::AnyExists())
        Effector2D::BeginContactHook(contact);
    Collider2D* a = FixtureCollider(contact->GetFixtureA());
    Collider2D* b = FixtureCollider(contact->GetFixtureB());
    if (a == nullptr || b == nullptr || a == b)
        return;
    const RecordKey key = MakeKey(contact->GetFixtureA(), contact->GetFixtureB());
    // Inserting a null pointer looks up and reserves the slot in one step; the entry is taken only
    // if the pair was new.
    auto inserted = m_Records.insert(std::make_pair(key, static_cast<RecordEntry*>(nullptr)));
    if (inserted.second)
        inserted.first->second = AcquireEntry(key);
    RecordEntry& entry = *inserted.first->second;
    contact->SetUserData(&entry, m_Stamp);
    Physics2DContactRecord& record = entry.record;
    int32_t newState = kPhysics2DContactBegan;
    if (inserted.second)
    {
        // The collider links follow the key and last as long as the record. The rigidbody links
        // can change and are renewed further down.
        Link(key.pair.first, key, entry, kFirstCollider);
        Link(key.pair.second, key, entry, kSecondCollider);
    }
    else
    {
        record.enabled = contact->IsEnabled();
        if (IsLive(record.state))
        {
            // Another pair of fixtures of the same colliders only raises the count. Three touching
            // fixture pairs give 3, and the contact ends when the third of them ends.
            ++record.touchingCount;
            return;
        }
        // A pair that touches again while rebuilding resumes as touching, so scripts get no second
        // enter message. A pair in another state that is not live starts afresh.
        if (record.state == kPhysics2DContactRebuilding)
            newState = kPhysics2DContactTouching;
        else
            record.enterReported = false;
    }
    // The old rigidbodies are unlinked while the record still names them; after the assignments
    // below their lists could no longer be found. Null ones are skipped.
    Unlink(record.rigidbodyA, entry, kRigidbodyA);
    Unlink(record.rigidbodyB, entry, kRigidbodyB);
    record.rigidbodyA = a->GetAttachedRigidbody();
    record.rigidbodyB = b->GetAttachedRigidbody();
    Link(record.rigidbodyA, key, entry, kRigidbodyA);
    Link(record.rigidbodyB, key, entry, kRigidbodyB);
    record.colliderA = a;
    record.colliderB = b;
    record.receiverIsA = false;
    record.isTrigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    record.enabled = contact->IsEnabled();
    record.pointCount = 0;
    record.touchingCount = 1;
    record.relativeVelocity = Vector2f(0, 0);
    record.state = newState;
    NoteStateWritten(entry);
}

void Physics2DContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    Collider2D* a = FixtureCollider(contact->GetFixtureA());
    Collider2D* b = FixtureCollider(contact->GetFixtureB());
    if (a == nullptr || b == nullptr || a == b)
        return;
    RecordEntry* entry = ContactEntry(contact, MakeKey(contact->GetFixtureA(), contact->GetFixtureB()));
    if (entry == nullptr)
        return;
    Physics2DContactRecord& record = entry->record;
    // A contact that is to stay disabled is switched off again here, and the effectors are not
    // asked about it.
    if (contact->IsKeptDisabled())
        contact->SetEnabled(false);
    else if (Effector2D::AnyExists())
        Effector2D::PreSolveHook(contact);
    record.enabled = contact->IsEnabled();
    // An ended or dead record keeps its last geometry; only the enabled flag is refreshed.
    if (!IsLive(record.state) && record.state != kPhysics2DContactRebuilding)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    // Geometry is overwritten, not added up: when several fixture pairs touch, the record shows
    // the one solved last.
    record.pointCount = manifold->pointCount;
    b2WorldManifold world;
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    world.Initialize(manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius, fixtureB->GetBody()->GetTransform(),
                     fixtureB->GetShape()->m_radius);
    record.normal = Vector2f(world.normal.x, world.normal.y);
    // Both slots are copied whatever the count; pointCount tells readers how many are meaningful.
    for (int i = 0; i < 2; ++i)
    {
        record.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record.separations[i] = world.separations[i];
    }
    // The record's rigidbodies follow fixture order, as the manifold does.
    const b2Vec2 vA = PointVelocity(VelocityBody(record.rigidbodyA, fixtureA->GetBody()), world.points[0]);
    const b2Vec2 vB = PointVelocity(VelocityBody(record.rigidbodyB, fixtureB->GetBody()), world.points[0]);
    // Taken at the first contact point, as B minus A. CreateManagedCollision2D reverses it for a
    // receiver on side A.
    record.relativeVelocity = Vector2f(vB.x - vA.x, vB.y - vA.y);
}

void Physics2DContactListener::EndContact(b2Contact* contact)
{
    if (Effector2D::AnyExists())
        Effector2D::EndContactHook(contact);
    // The contact may touch again later and must then start enabled.
    contact->ClearKeptDisabled();
    contact->SetEnabled(true);
    Collider2D* a = FixtureCollider(contact->GetFixtureA());
    Collider2D* b = FixtureCollider(contact->GetFixtureB());
    if (a == nullptr || b == nullptr || a == b)
        return;
    RecordEntry* entry = ContactEntry(contact, MakeKey(contact->GetFixtureA(), contact->GetFixtureB()));
    if (entry == nullptr)
        return;
    Physics2DContactRecord& record = entry->record;
    // Only the step from 1 to 0 goes on. With a count of 2 the other fixture pair still holds the
    // contact, and the record stays as it is.
    if (record.touchingCount-- != 1)
        return;
    if (OnActiveObject(record.colliderA) && OnActiveObject(record.colliderB))
    {
        // If the enter message has not gone out yet, the record remembers that both are due. Dead
        // records stay dead, and a rebuilding one waits for BeginContact or the next dispatch.
        if (record.state != kPhysics2DContactDead && record.state != kPhysics2DContactRebuilding)
            record.state = record.enterReported ? kPhysics2DContactEnded : kPhysics2DContactBeganAndEnded;
    }
    else
        record.state = kPhysics2DContactDead;
    NoteStateWritten(*entry);
}

// Lists entries whose state changed, so that a dispatch without receivers can skip the rest. Once
// the list is as long as the table, a full walk costs no more, so the list is given up and the
// flag forces that walk.
void Physics2DContactListener::NoteStateWritten(RecordEntry& entry)
{
    if (m_WrittenOverflowed)
        return;
    if (m_Written.size() >= m_Records.size())
    {
        m_WrittenOverflowed = true;
        std::vector<RecordEntry*>().swap(m_Written);
        return;
    }
    m_Written.push_back(&entry);
}

void Physics2DContactListener::SettleWrittenRecords()
{
    // An entry may be noted several times, but it must be settled and erased once.
    std::sort(m_Written.begin(), m_Written.end());
    m_Written.erase(std::unique(m_Written.begin(), m_Written.end()), m_Written.end());
    std::vector<const RecordTable::value_type*> erased;
    for (RecordEntry* entry : m_Written)
    {
        // Released since it was noted (a new record in it is noted again).
        if (entry->key.pair == Physics2DManager::ColliderPair(nullptr, nullptr))
            continue;
        Physics2DContactRecord& record = entry->record;
        // Live records end up as they would after the full walk in DispatchMessages; the two must
        // be kept in step.
        if (record.state == kPhysics2DContactBegan || record.state == kPhysics2DContactTouching)
        {
            record.enterReported = true;
            record.state = kPhysics2DContactTouching;
            continue;
        }
        auto found = m_Records.find(entry->key);
        if (found != m_Records.end())
            erased.push_back(&*found);
    }
    // The slots' order is the walk's: the objects' lists end the same.
    std::sort(erased.begin(), erased.end());
    // Erasing one slot leaves the others where they are, so the remaining pointers stay good.
    for (const RecordTable::value_type* slot : erased)
        EraseRecord(m_Records.find(slot->first));
    m_Written.clear();
}

void Physics2DContactListener::DispatchMessages()
{
    const bool queue = AnyContactReceiver();
    if (!queue && !m_WrittenOverflowed)
    {
        SettleWrittenRecords();
        return;
    }
    // The walk below visits every record, so the notes are no longer needed.
    m_Written.clear();
    m_WrittenOverflowed = false;
    // Keys are collected and erased after the walk, which keeps the iteration clear of changes to
    // the table.
    std::vector<RecordKey> erased;
    for (auto& entry : m_Records)
    {
        Physics2DContactRecord& record = entry.second->record;
        // A rebuilding pair that has not begun again by now has really parted, so it gets its exit
        // message.
        if (record.state == kPhysics2DContactRebuilding)
            record.state = kPhysics2DContactEnded;
        switch (record.state)
        {
        case kPhysics2DContactBeganAndEnded:
        {
            if (queue)
            {
                // The pair touched and parted between two dispatches. Two copies are queued, so
                // scripts see an enter followed by an exit.
                Physics2DContactRecord enter = record;
                enter.state = kPhysics2DContactBegan;
                m_Queue.push_back(enter);
            }
            record.state = kPhysics2DContactEnded;
            if (queue)
                m_Queue.push_back(record);
            erased.push_back(entry.first);
            break;
        }
        case kPhysics2DContactEnded:
            if (queue)
                m_Queue.push_back(record);
            erased.push_back(entry.first);
            break;
        case kPhysics2DContactBegan:
        case kPhysics2DContactTouching:
        {
            record.enterReported = true;
            // Without receivers the rigidbodies need not be read at all.
            const bool bothAsleep = queue && record.state == kPhysics2DContactTouching && record.rigidbodyA != nullptr &&
                                    record.rigidbodyB != nullptr && Asleep(record.rigidbodyA) && Asleep(record.rigidbodyB);
            if (queue && !bothAsleep)
                m_Queue.push_back(record);
            record.state = kPhysics2DContactTouching;
            break;
        }
        default: erased.push_back(entry.first); break;
        }
    }
    // Erased before the first send, so touch queries made by a script during a send already see
    // the settled table.
    for (const RecordKey& key : erased)
        EraseRecord(m_Records.find(key));

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Index by index: removals during a send change the copies in place.
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        Velka::Component* receivers[4] = {m_Queue[i].rigidbodyA, m_Queue[i].colliderA, m_Queue[i].rigidbodyB, m_Queue[i].colliderB};
        // A rigidbody and collider on the same object share its scripts; without this they would
        // get the message twice.
        if (receivers[0] != nullptr && receivers[1]->GetGameObjectPtr() == receivers[0]->GetGameObjectPtr())
            receivers[1] = nullptr;
        if (receivers[2] != nullptr && receivers[3]->GetGameObjectPtr() == receivers[2]->GetGameObjectPtr())
            receivers[3] = nullptr;
        const bool trigger = m_Queue[i].isTrigger;
        const int32_t state = m_Queue[i].state;
        const MessageIdentifier& message = trigger ? (state == kPhysics2DContactBegan   ? kTriggerEnter2D
                                                      : state == kPhysics2DContactEnded ? kTriggerExit2D
                                                                                        : kTriggerStay2D)
                                                   : (state == kPhysics2DContactBegan   ? kCollisionEnter2D
                                                      : state == kPhysics2DContactEnded ? kCollisionExit2D
                                                                                        : kCollisionStay2D);
        for (int r = 0; r < 4; ++r)
        {
            Physics2DContactRecord& copy = m_Queue[i];
            // Set before the null test below, because the collider in the next slot relies on it
            // even when this side has no rigidbody.
            if (!trigger && r == 0)
                copy.receiverIsA = true;
            if (!trigger && r == 2)
                copy.receiverIsA = false;
            if (receivers[r] == nullptr)
                continue;
            MessageData data;
            if (trigger)
                data.SetPointer(r < 2 ? copy.colliderB : copy.colliderA, message.m_DataType);
            else
                data.SetPointer(&copy, kMessageDataCollision2D);
            receivers[r]->SendMessageAny(message, data);
            // The state is read again because the send may have run code that destroyed or changed
            // a collider, which marks this copy dead.
            const int32_t now = m_Queue[i].state;
            if (settings != nullptr && settings->GetChangeStopsCallbacks() &&
                (now == kPhysics2DContactDead || now == kPhysics2DContactRebuilding))
                break;
        }
    }
    std::vector<Physics2DContactRecord>().swap(m_Queue);
}

const Physics2DContactRecord* Physics2DContactListener::FindRecord(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return nullptr;
    auto found = m_Records.find(MakeKey(a, b));
    return found == m_Records.end() ? nullptr : &found->second->record;
}

bool Physics2DContactListener::IsTouching(const Collider2D* a, const Collider2D* b) const
{
    const Physics2DContactRecord* record = FindRecord(a, b);
    // A contact that was disabled, for instance by an effector, does not count as touching.
    return record != nullptr && record->enabled && IsLive(record->state);
}

bool Physics2DContactListener::IsTouchingLayers(const Collider2D* collider, int layerMask) const
{
    if (collider == nullptr)
        return false;
    const auto inMask = [layerMask](const Collider2D* other) {
        // The layer picks one bit of the mask: layer 8 matches 1 << 8 = 256. The remainder keeps
        // the shift below 32.
        return other != nullptr && other->GetGameObjectPtr() != nullptr &&
               (uint32_t(layerMask) & (1u << (unsigned(other->GetGameObject().GetLayer()) % 32u))) != 0;
    };
    auto keys = m_RecordsByObject.find(collider);
    if (keys == m_RecordsByObject.end())
        return false;
    for (const ListedRecord& listed : keys->second)
    {
        auto found = m_Records.find(listed.key);
        if (found == m_Records.end())
            continue;
        const Physics2DContactRecord& record = found->second->record;
        if (!record.enabled || !IsLive(record.state))
            continue;
        // The mask applies to the other collider; the layer of the one asked about plays no part.
        if ((record.colliderA == collider && inMask(record.colliderB)) || (record.colliderB == collider && inMask(record.colliderA)))
            return true;
    }
    return false;
}

void Physics2DContactListener::SetColliderContactsState(const Collider2D* collider, int32_t state)
{
    auto keys = m_RecordsByObject.find(collider);
    if (keys != m_RecordsByObject.end())
        for (const ListedRecord& listed : keys->second)
        {
            auto found = m_Records.find(listed.key);
            // Dead is final here, so a later change cannot bring back a record that must stay
            // silent.
            if (found != m_Records.end() && found->second->record.state != kPhysics2DContactDead)
            {
                found->second->record.state = state;
                NoteStateWritten(*found->second);
            }
        }
    // Queued copies are marked dead whatever state was asked for, which lets the send loop notice
    // the change.
    for (Physics2DContactRecord& copy : m_Queue)
        if (HoldsCollider(copy, collider))
            copy.state = kPhysics2DContactDead;
}

void Physics2DContactListener::RemoveColliderContacts(const Collider2D* collider)
{
    // The records go at once and without an exit message. The queued copies are marked, not
    // removed, since DispatchMessages may be walking the queue by index.
    EraseObjectRecords(collider);
    for (Physics2DContactRecord& copy : m_Queue)
        if (HoldsCollider(copy, collider))
            copy.state = kPhysics2DContactDead;
}

void Physics2DContactListener::RemoveRigidbodyContacts(const Rigidbody2D* rigidbody)
{
    // Finds the records through the rigidbody lists, which is why BeginContact must renew those
    // links when a collider's rigidbody changes.
    EraseObjectRecords(rigidbody);
    for (Physics2DContactRecord& copy : m_Queue)
        if (copy.rigidbodyA == rigidbody || copy.rigidbodyB == rigidbody)
            copy.state = kPhysics2DContactDead;
}
