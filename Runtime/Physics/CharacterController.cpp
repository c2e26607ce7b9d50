/*
 * Drives a PhysX capsule controller from a collider component. All components share one controller
 * manager, which belongs to the main physics scene, and a list of the components that hold a
 * controller lets its release clear their pointers. Setters either change the live controller or
 * rebuild it through Create. Move sweeps the capsule, sends the queued hits as messages and only
 * then writes the new position to the transform; SimpleMove adds gravity and goes through Move.
 * The shared state has no lock, so these calls must not overlap on several threads.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "External/PhysX/PxCharacter.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(CharacterController)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

namespace
{
// This value and the next go into word2 of the shape's simulation filter data; the second is a
// separate bit that can be toggled alone.
constexpr physx::PxU32 kControllerDynamicWord = 2;
constexpr physx::PxU32 kControllerNoCollisionsBit = 16;

physx::PxControllerManager* s_Manager = nullptr;
// The scene s_Manager was made for, kept to notice a change of the main scene. The two are set and
// cleared together.
physx::PxScene* s_ManagerScene = nullptr;
// Hits queued during one move, delivered after it.
std::vector<ControllerColliderHit> s_Hits;
// Components holding a controller of the manager.
std::vector<CharacterController*> s_WithController;

// The mask keeps layers in 0 to 31, so 33 would be looked up as 1. Without a physics manager no
// pair of layers is ignored.
bool LayersIgnore(int a, int b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetIgnoreLayerCollision(a & 31, b & 31);
}

// Called by PhysX in the middle of a move. It only queues, because a message handler could destroy
// or move the very controller being swept.
class HitReport : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override
    {
        Queue(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const physx::PxControllersHit& hit) override
    {
        Queue(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->userData) : nullptr);
    }
    // The interface requires this method; Move passes no obstacles, so there is nothing to report.
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}

private:
    static void Queue(const physx::PxControllerHit& hit, Collider* collider)
    {
        auto* self = static_cast<CharacterController*>(hit.controller->userData);
        // Objects that do not handle the message are dropped here, which spares Move the work of
        // building and sending it.
        if (self == nullptr || collider == nullptr || self->GetGameObjectPtr() == nullptr ||
            !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
            return;
        ControllerColliderHit h;
        h.controller = self;
        h.collider = collider;
        h.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        h.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        h.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        h.moveLength = hit.length;
        s_Hits.push_back(h);
    }
};
HitReport s_HitReport;

// Controllers meet when their layers collide and neither ignores the other.
class ControllerFilter : public physx::PxControllerFilterCallback
{
public:
    // True lets the two controllers collide. A controller whose component or game object is gone
    // still counts as solid.
    bool filter(const physx::PxController& a, const physx::PxController& b) override
    {
        auto* ca = static_cast<CharacterController*>(a.userData);
        auto* cb = static_cast<CharacterController*>(b.userData);
        if (ca == nullptr || cb == nullptr || ca->GetGameObjectPtr() == nullptr || cb->GetGameObjectPtr() == nullptr)
            return true;
        if (LayersIgnore(ca->GetGameObject().GetLayer(), cb->GetGameObject().GetLayer()))
            return false;
        return !ca->IsIgnoring(*cb);
    }
};
ControllerFilter s_ControllerFilter;

// Passes over the controller's own shape, colliders of its game object and
// its descendants, and what its layer or its ignore list leaves out.
class MoveFilter : public physx::PxQueryFilterCallback
{
public:
    explicit MoveFilter(CharacterController& self) : m_Self(self) {}
    // PhysX asks this for each candidate shape before the exact test: eNONE leaves the shape out
    // of the sweep, eBLOCK makes it stop the capsule.
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData&, const physx::PxShape* shape, const physx::PxRigidActor*,
                                          physx::PxHitFlags&) override
    {
        if (shape == m_Self.GetShape())
            return physx::PxQueryHitType::eNONE;
        auto* collider = static_cast<Collider*>(shape->userData);
        // A shape without a component cannot be checked for layers or parents, so it blocks.
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
            return physx::PxQueryHitType::eBLOCK;
        if (LayersIgnore(m_Self.GetGameObject().GetLayer(), collider->GetGameObject().GetLayer()) || m_Self.IsIgnoring(*collider))
            return physx::PxQueryHitType::eNONE;
        const Transform* own = m_Self.GetGameObject().QueryComponentTransform();
        // The walk starts at the collider's own transform and goes up, so colliders on the same
        // object match at once and those on a grandchild after two steps.
        for (const Transform* t = collider->GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
            if (t == own)
                return physx::PxQueryHitType::eNONE;
        return physx::PxQueryHitType::eBLOCK;
    }
    // Move does not set the post-filter flag; the method is here because the interface demands it.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) override
    {
        return physx::PxQueryHitType::eBLOCK;
    }

private:
    // A plain reference is enough, as the filter lives no longer than one Move call.
    CharacterController& m_Self;
};

// Gives 0 without a time manager, so a caller must test the result before dividing by it.
float CurrentDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// May return null when there is no main scene. A scene change releases the old manager and with it
// every controller, so a call can clear m_Controller in other components as well.
physx::PxControllerManager* GetControllerManager()
{
    // A new main scene comes with a new manager.
    if (s_Manager != nullptr && s_ManagerScene != GetMainPhysicsScene())
        ReleaseControllerManager();
    if (s_Manager == nullptr)
        CreateControllerManager();
    return s_Manager;
}

void CreateControllerManager()
{
    // Releasing first keeps it to one manager at a time, and leaves none behind if there is no
    // scene.
    ReleaseControllerManager();
    physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return;
    s_Manager = physx::PxCreateControllerManager(*scene);
    s_ManagerScene = scene;
}

void ReleaseControllerManager()
{
    // The controllers go with the manager; their components forget them.
    std::vector<CharacterController*> holders;
    // The list is emptied before the loop, so nothing done while components forget their
    // controllers can disturb the iteration.
    holders.swap(s_WithController);
    for (CharacterController* c : holders)
        c->ForgetController();
    // Comes after the loop: release frees the controllers, and no component may still point to one
    // by then.
    if (s_Manager != nullptr)
        s_Manager->release();
    s_Manager = nullptr;
    s_ManagerScene = nullptr;
}

CharacterController::CharacterController(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
    m_DetectCollisions = true;
    m_VerticalSpeed = 0.0f;
    m_Velocity = Vector3f(0, 0, 0);
    m_CollisionFlags = 0;
    // Zero stands for no move yet, which makes the next Move pass an elapsed time of 0.
    m_LastMoveTime = 0.0;
}

// Fits the capsule to the local bounds of the object, or falls back to radius 0.5 and height 2
// when there are none.
void CharacterController::SmartReset()
{
    AABB bounds;
    bool found = false;
    if (GetGameObjectPtr() != nullptr)
    {
        SceneObjectBounds objectBounds(GetGameObject());
        found = CalculateLocalAABB(objectBounds, bounds);
    }
    if (found)
    {
        // The upper corner of the box, measured from the object's origin. A box centred there with
        // extents (0.4, 1, 0.3) gives radius 0.4 and height 2.
        const Vector3f top = bounds.GetCenter() + bounds.GetExtent();
        SetRadius(std::max(top.x, top.z));
        SetHeight(top.y * 2.0f);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

// Converts to what PhysX expects, where the height is the cylinder without its two caps. Height 2
// and radius 0.3 at scale (1, 2, 3) give a radius of 0.9 and a height of 4 - 1.8 = 2.2. Absolute
// values take care of mirrored scales, and the floor of 1e-5 keeps a capsule that is as wide as it
// is tall from getting height 0.
void CharacterController::GetScaledCapsule(float& radius, float& height) const
{
    Vector3f s(1, 1, 1);
    if (GetGameObjectPtr() != nullptr)
        s = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    const float h0 = std::max(std::fabs(m_Height * s.y), 1e-5f);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    radius = std::max(r, 1e-5f);
    height = std::max(h0 - 2.0f * r, 1e-5f);
}

// m_Center is local, so the transform's scale and rotation affect the result. Needs a game object.
Vector3f CharacterController::WorldCenter() const { return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center); }

AABB CharacterController::GetControllerBounds() const
{
    if (m_Controller == nullptr)
        return GetBounds();
    float radius = 0, height = 0;
    GetScaledCapsule(radius, height);
    // The capsule stands upright whatever the object's rotation. Half the cylinder plus one cap is
    // half the full height: 1.4 * 0.5 + 0.3 = 1.
    return AABB(WorldCenter(), Vector3f(radius, height * 0.5f + radius, radius));
}

// Builds the controller, or rebuilds it when a setting cannot be changed in place. The early
// returns leave an existing controller alone, but once the old one is destroyed, invalid settings
// leave the component without any.
void CharacterController::Create()
{
    if (GetGameObjectPtr() == nullptr || !IsActive() || !GetEnabled())
        return;
    physx::PxControllerManager* manager = GetControllerManager();
    if (manager == nullptr)
        return;
    physx::PxCapsuleControllerDesc desc;
    desc.contactOffset = 0.1f;
    desc.stepOffset = 0.5f;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    // PhysX takes the cosine of the steepest slope: 45 degrees becomes about 0.707. Angles over 90
    // would give a negative cosine and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit * 3.1415927f / 180.0f));
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    GetScaledCapsule(desc.radius, desc.height);
    const Vector3f centre = WorldCenter();
    desc.position = physx::PxExtendedVec3(centre.x, centre.y, centre.z);
    // The hit report and the controller filter get back to the component through this pointer.
    desc.userData = this;
    desc.material = GetDefaultSDKMaterial();
    desc.climbingMode = physx::PxCapsuleClimbingMode::eCONSTRAINED;
    desc.reportCallback = &s_HitReport;
    // The old controller has to go before the new one is made, as the component can track only
    // one.
    DestroyController();
    // The step may not exceed the full scaled height, cylinder plus both caps. With radius 0.3 and
    // cylinder 1.4 that is 2.
    const bool valid = desc.isValid() && desc.radius > 0.0f && desc.height > 0.0f && desc.stepOffset <= 2.0f * desc.radius + desc.height;
    m_Controller = valid ? manager->createController(desc) : nullptr;
    if (m_Controller == nullptr)
    {
        Validate();
        return;
    }
    // Only a component with a controller is listed, so releasing the manager reaches exactly those
    // that must forget one.
    s_WithController.push_back(this);
    physx::PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1);
    m_Shape = shape;
    // Queries and hits lead from the shape back to the collider through this pointer.
    shape->userData = this;
    const physx::PxU32 layer = physx::PxU32(GetGameObject().GetLayer()) & 0xFF;
    // The layer takes the low 8 bits and the contact report flags start at bit 8: layer 5 with
    // flags 1 gives 261.
    const physx::PxU32 word0 = layer | GetContactReportFlags(nullptr) << 8;
    const physx::PxU32 owner = AcquireColliderFilterWord(*this);
    const physx::PxU32 word2 = kControllerDynamicWord | (m_DetectCollisions ? 0u : kControllerNoCollisionsBit);
    shape->setSimulationFilterData(physx::PxFilterData(word0, owner, word2, 0));
    // Queries get word2 as 0, so turning collision detection off affects the simulation filter and
    // not the data Move passes to its sweep.
    shape->setQueryFilterData(physx::PxFilterData(word0, owner, 0, 0));
}

// Runs after a failed creation to say which setting is to blame. Several messages can appear, and
// sizes are the scaled ones that Create tested.
void CharacterController::Validate()
{
    const int id = GetInstanceID();
    float radius = 0, height = 0;
    GetScaledCapsule(radius, height);
    bool said = false;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", id);
        said = true;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", id);
        said = true;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ErrorStringObject("Skin Width must be positive.", id);
        said = true;
    }
    if (m_StepOffset <= 0.0f)
    {
        ErrorStringObject("Step Offset must be positive.", id);
        said = true;
    }
    if (m_StepOffset > 2.0f * radius + height)
    {
        ErrorStringObject(Format("Step Offset must be less or equal to %g + %g * 2", height, radius).c_str(), id);
        return;
    }
    // None of the known causes matched, so at least the failure itself is logged.
    if (!said)
        ErrorStringObject("Uncaught error", id);
}

// For a controller that the manager is about to free: the pointers are cleared without a release,
// which would otherwise happen twice.
void CharacterController::ForgetController()
{
    ReleaseColliderFilterWord(*this);
    m_Controller = nullptr;
    m_Shape = nullptr;
}

void CharacterController::DestroyController()
{
    if (m_Controller == nullptr)
        return;
    // Leaves the list first, so a later release of the manager does not reach a component that has
    // nothing to forget.
    s_WithController.erase(std::remove(s_WithController.begin(), s_WithController.end(), this), s_WithController.end());
    // The shape goes with the controller's actor.
    GetPhysicsContactsAndTriggers().RemoveTriggerPairsOfCollider(*this);
    m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
}

void CharacterController::Cleanup()
{
    DestroyController();
    Super::Cleanup();
}

// Whatever is asked for, the collider stays solid; a request for a trigger is only logged.
void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    Super::SetIsTrigger(false);
}

// Both values are sent even if one setting changed, because the cylinder depends on the radius: at
// height 2, going from radius 0.3 to 0.5 shortens it from 1.4 to 1.
void CharacterController::ApplySize()
{
    if (m_Controller == nullptr)
        return;
    float radius = 0, height = 0;
    GetScaledCapsule(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged() { ApplySize(); }

void CharacterController::TransformChanged(int mask)
{
    // Move writes the transform itself; without this test that write would come back as a teleport
    // and reset the falling speed.
    if (m_Controller == nullptr || m_MovingItself)
        return;
    if ((mask & kPositionChanged) != 0)
    {
        const Vector3f centre = WorldCenter();
        m_Controller->setPosition(physx::PxExtendedVec3(centre.x, centre.y, centre.z));
        // A position set from outside is a teleport, so the fall starts again from rest.
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplySize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplySize();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Rebuilding places the capsule at the new centre. Without a controller the value waits for
    // the next Create.
    if (m_Controller != nullptr)
        Create();
}

void CharacterController::SetSlopeLimit(float limit)
{
    m_SlopeLimit = limit;
    if (m_Controller != nullptr)
        Create();
}

// Holds the offset between 0 and the unscaled height: with height 2, a value of 2.5 is logged and
// stored as 2.
void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ErrorStringObject("Step offset can't be negative", GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ErrorStringObject("Step offset can't be greater than the height of the character controller", GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ErrorStringObject("Skin Width can't be negative", GetInstanceID());
        width = 0.0f;
    }
    m_SkinWidth = width;
    // The layer takes no zero offset; the next creation reports it.
    if (m_Controller != nullptr && width > 0.0f)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // Changes one bit and keeps the rest: 2 becomes 18 when detection is turned off. Without a
    // shape the stored flag is applied by Create.
    data.word2 = detect ? (data.word2 & ~kControllerNoCollisionsBit) : (data.word2 | kControllerNoCollisionsBit);
    m_Shape->setSimulationFilterData(data);
}

// Sweeps the capsule by the displacement and returns the collision flags, or 0 without a
// controller. Message handlers run before the transform, velocity and stored flags are updated, so
// they still see the values from before this move.
int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    const physx::PxExtendedVec3 before = m_Controller->getPosition();
    // Drops the geometry PhysX remembers from the last move, since layers, ignore lists or nearby
    // objects may have changed.
    m_Controller->invalidateCache();
    const physx::PxFilterData queryData = m_Shape != nullptr ? m_Shape->getQueryFilterData() : physx::PxFilterData();
    MoveFilter moveFilter(*this);
    physx::PxControllerFilters filters(&queryData, &moveFilter, &s_ControllerFilter);
    filters.mFilterFlags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const double now = manager != nullptr ? manager->GetSimulatedTime() : 0.0;
    // Simulated time since the previous Move: 1.00 to 1.02 gives 0.02. The first move has no
    // earlier time and passes 0.
    const float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    s_Hits.clear();
    const int flags = int(m_Controller->move(ToPx(displacement), m_MinMoveDistance, elapsed, filters));

    std::vector<ControllerColliderHit> hits;
    // A handler may call Move again, which clears and refills s_Hits, so the loop runs over a list
    // of its own.
    hits.swap(s_Hits);
    {
        // The earlier setting is saved and put back on both ways out, so nested moves do not lift
        // the block too soon.
        const bool refused = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        // Taken before the messages, because the component may no longer exist when it is needed.
        const int self = GetInstanceID();
        for (ControllerColliderHit& hit : hits)
        {
            MessageData data;
            // The message carries a pointer into the local list, valid only while this call runs.
            data.SetPointer(&hit, kControllerColliderHit.m_DataType);
            data.m_ScriptObject = static_cast<MonoObject*>(ConvertControllerHitToManaged(hit));
            GetGameObject().SendMessageAny(kControllerColliderHit, data);
            // The lookup by id has to come first: m_Controller may be read only if the component
            // still exists. If either is gone, the rest of the move is skipped.
            if (Object::IDToPointer(self) == nullptr || m_Controller == nullptr)
            {
                SetDisableImmediateDestruction(refused);
                return flags;
            }
        }
        SetDisableImmediateDestruction(refused);
    }
    m_CollisionFlags = flags;
    // Landing ends the fall; otherwise gravity would keep adding up on the ground. An upward speed
    // is kept.
    if ((flags & kCollisionBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const physx::PxExtendedVec3 after = m_Controller->getPosition();
    const float dt = CurrentDeltaTime();
    const Vector3f moved(float(after.x - before.x), float(after.y - before.y), float(after.z - before.z));
    // Based on the distance really covered, not the one asked for: 0.1 in 0.02 s gives 5, and a
    // blocked move gives 0.
    m_Velocity = dt > 0.0f ? moved * (1.0f / dt) : Vector3f(0, 0, 0);
    m_MovingItself = true;
    // The controller's position is the capsule's centre, so m_Center goes along to place the
    // object's origin correctly.
    GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(Vector3f(float(after.x), float(after.y), float(after.z)),
                                                                          m_Center);
    m_MovingItself = false;
    return flags;
}

// Takes a speed per second, ignores its y and adds gravity itself. Off the ground the last
// grounded direction is kept, so the caller cannot steer in the air.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = CurrentDeltaTime();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const float gravity = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Added on the ground too, which presses the capsule down so that Move can report ground
    // contact. From rest, 0.02 s at -9.81 gives -0.196, and about -0.004 of movement.
    m_VerticalSpeed += gravity * dt;
    if (IsGrounded())
        m_LastGroundedSpeed = Vector3f(speed.x, 0.0f, speed.z);
    const Vector3f horizontal = m_LastGroundedSpeed;
    const int flags = Move(Vector3f(horizontal.x, m_VerticalSpeed, horizontal.z) * dt);
    return (flags & kCollisionBelow) != 0;
}
