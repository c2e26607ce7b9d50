#pragma once
// Effector2D (class 248, abstract): changes how the colliders of its game
// object that are marked "used by effector" act on the bodies touching them.
// The contact listener reports those contacts to it as they begin, are
// pre-solved and end; the contact filter lets its collider mask decide which
// colliders may touch them; the world manager steps it before each world
// step while it keeps contacts. Effectors that need contacts keep one record
// per current contact, also while disabled.
// Threading: main thread only; the hooks run inside the world step.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/Misc/Rand.h"

class Collider2D;
class b2Body;
class b2Contact;
class b2Fixture;
struct b2Vec2;

// One current contact of an effector's collider, from the effector's side.
struct Effector2DContact
{
    b2Body* ownBody = nullptr;
    Collider2D* ownCollider = nullptr;
    b2Fixture* ownFixture = nullptr;
    int32_t ownChild = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChild = 0;
    b2Contact* contact = nullptr;
    // The effector's fixture is the contact's fixture A.
    bool ownIsA = false;
};

// A layer mask's stored form: a "BitField" of version 2.
struct Effector2DMaskField
{
    uint32_t& bits;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

class Effector2D : public Behaviour, public Physics2DStepEffector
{
    REGISTER_DERIVED_CLASS(Effector2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Effector2D(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void OnContactBegin(Effector2DContact& contact) = 0;
    virtual void OnContactPreSolve(Effector2DContact& contact) = 0;
    virtual bool NeedsContacts() const = 0;
    // True makes the collider-mask test fail; no effector answers true.
    virtual bool RefusesEveryCollider() const { return false; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    // Makes the contact filter look again at the contacts of the game
    // object's enabled effector colliders; nothing while disabled.
    virtual void RefreshColliders();

    // Physics2DStepEffector: the manager steps an effector before each world
    // step while it has contacts.
    bool HasCurrentContacts() const override { return !m_Contacts.empty(); }

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask; }
    void SetColliderMask(uint32_t mask);
    const std::vector<Effector2DContact>& GetContacts() const { return m_Contacts; }
    // The collider's fixtures went away with the world: its records go too.
    void ForgetCollider(const Collider2D* collider);
    // The colliders whose cached effector this is.
    void AddUser(Collider2D* collider) { m_Users.push_back(collider); }
    void ForgetUser(const Collider2D* collider);

    // True when the collider is not used by an effector; else whether its
    // effector admits the other collider: on a layer of the mask and not on
    // a static body.
    static bool PassesColliderMask(const Collider2D& collider, const Collider2D& other);
    // Both enabled and each admitted by the other's effector.
    static bool CollidersPassMasks(const Collider2D& a, const Collider2D& b);

    // False while no effector exists: then no collider names one and the
    // hooks below have nothing to do.
    static bool AnyExists() { return s_Count.load(std::memory_order_relaxed) != 0; }
    // The contact listener's hooks, for a contact with a collider used by an effector.
    static void BeginContactHook(b2Contact* contact);
    static void PreSolveHook(b2Contact* contact);
    static void EndContactHook(b2Contact* contact);

protected:
    // Deleted with the rest of a scene, it must leave the manager's list and
    // the colliders that name it.
    ~Effector2D() override;

    // Force at a point, for dynamic bodies only (woken first).
    static void ApplyForce(b2Body& body, const b2Vec2& force, const b2Vec2& point);
    // v / (1 + drag dt) and ω / (1 + angular drag dt) on bodies that are not
    // static, kinematic ones too.
    static void ApplyDrag(b2Body& body, float drag, float angularDrag, float dt);
    // The centre of a fixture child's box at its body's transform.
    static b2Vec2 FixtureCentre(const b2Fixture& fixture, int32_t child);
    // The contact's world normal turned to point from the effector's
    // collider to the other one, and the world points.
    static b2Vec2 ContactNormal(const Effector2DContact& contact, b2Vec2* firstPoint = nullptr);
    // The normal in the effector's frame: the own body's rotation, or for a
    // static one its collider's transform rotation about z.
    static b2Vec2 NormalInEffectorFrame(const Effector2DContact& contact, const b2Vec2& normal);

    std::vector<Effector2DContact> m_Contacts;

private:
    // Live effectors, counted in the constructor and destructor.
    static std::atomic<int> s_Count;
    std::vector<Collider2D*> m_Users;
    bool m_UseColliderMask = true;
    uint32_t m_ColliderMask = 0xFFFFFFFFu;
};

void RegisterClass_Effector2D();

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", TransferMetaFlags(1));
    transfer.Align();
    Effector2DMaskField mask{m_ColliderMask};
    transfer.Transfer(mask, "m_ColliderMask", TransferMetaFlags(1));
}
