/*
 * Keeps the project's 3D physics settings and drives the simulation's work for each fixed step and
 * frame. Setters store a value and, where the engine needs it, pass it to the live scene; loading
 * and scene recreation pass the stored values on again. A fixed step records start poses,
 * simulates, writes poses to the Transforms and then dispatches contacts, while the interpolation
 * passes move Transforms between steps. The static entry points look the manager up themselves and
 * do nothing where the manager or scene they need is absent. The layer matrix is kept symmetric at
 * 32 rows, which the collision test relies on.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PhysicsManager, &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
// One bit for each layer, all set: a row with this value collides with every layer.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr int kMaxSolverIterations = 100;

// Keeps both numbers usable as a row index and as a shift count; shifting a 32-bit value by 32 or
// more is undefined.
bool ValidLayers(int a, int b)
{
    if (a >= 0 && a < kPhysicsLayerCount && b >= 0 && b < kPhysicsLayerCount)
        return true;
    ErrorString(Format("layer numbers must be between 0 and %d", kPhysicsLayerCount - 1).c_str());
    return false;
}
} // namespace

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // LayersCollide indexes the rows without checking the size, so all 32 must exist before any
    // data is read.
    m_LayerCollisionMatrix.assign(kPhysicsLayerCount, kAllLayers);
    if (GetPhysicsSDK() != nullptr)
        ApplyDefaultMaterial();
}

// Data saved under the old spelling m_BounceTreshold is read into m_BounceThreshold; without this
// the stored value would not be found.
void PhysicsManager::RegisterNameConversions() { RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"); }

void PhysicsManager::InitializeClass()
{
    RegisterNameConversions();
    // Registered even when the engine then fails to start; the callback returns at once when there
    // is no scene.
    GlobalCallbacks::Get().didUnloadScene.Register(&PhysicsManager::RecreateSceneIfEmpty);
    if (StartPhysicsSDK())
        RecreateMainPhysicsScene(false);
}

void PhysicsManager::CleanupClass()
{
    // Teardown reverses the start. The callback goes first, so that no scene unload can recreate a
    // scene, and the scene goes before the engine that made it.
    GlobalCallbacks::Get().didUnloadScene.Unregister(&PhysicsManager::RecreateSceneIfEmpty);
    ReleaseMainPhysicsScene();
    StopPhysicsSDK();
}

void PhysicsManager::FixedUpdate()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        if (const TimeManager* time = GetTimeManagerPtr())
            manager->FixedStep(time->GetFixedDeltaTime());
}

bool PhysicsManager::FixedStep(float dt)
{
    // Comes before the scene check, so pending warnings are logged even when there is nothing to
    // simulate.
    MeshCollider::ReportPendingWarnings(m_PendingMeshWarnings);
    physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    SyncLayerMaterials();
    for (ListElement* element = m_InterpolationList.begin(); element != m_InterpolationList.end(); element = element->GetNext())
    {
        auto& node = static_cast<RigidbodyInterpolationNode&>(*element);
        node.skip = 0;
        // Only mode 1 needs the pose from before the step, as the start point to blend from. Taken
        // after the step it would equal the end pose and the body would not move between the two.
        if (node.body->GetInterpolation() == 1)
        {
            node.position = node.body->GetPosition();
            node.rotation = node.body->GetRotation();
        }
    }
    // The suspension rays see the poses the step starts from.
    UpdateVehicles(dt);
    // When the step is refused, the simulated time, the Transforms and the contact dispatch are
    // all left alone.
    if (!StepPhysicsScene(*scene, dt))
        return false;
    m_SimulatedTime += double(dt);
    // Buckets run from the shallowest depth up, so a parent's Transform is written before its
    // children's. In the other order, moving the parent would carry along a child that was already
    // placed.
    for (ListHead& bucket : m_DepthBuckets)
        for (ListElement* element = bucket.begin(); element != bucket.end();)
        {
            // A Transform message may move the body to another bucket.
            ListElement* next = element->GetNext();
            static_cast<ListNode<Rigidbody>*>(element)->GetData()->WritePoseToTransform();
            element = next;
        }
    // Scripts hear of the step's contacts and triggers only now.
    GetPhysicsContactsAndTriggers().Dispatch();
    return true;
}

void PhysicsManager::Interpolate()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (manager != nullptr && time != nullptr)
        manager->InterpolateBodies(time->GetCurTime(), time->GetFixedTime(), time->GetFixedDeltaTime());
}

void PhysicsManager::InterpolateBodies(double time, double fixedTime, float fixedDeltaTime)
{
    // Receives the unclamped time difference, while t is clamped to 0 to 1. With a fixed time of
    // 1.00, a delta of 0.02 and a frame time of 1.03, t is 1 and elapsed is about 0.03.
    float elapsed = 0.0f;
    const float t = InterpolationFraction(time, fixedTime, fixedDeltaTime, &elapsed);
    for (ListElement* element = m_InterpolationList.begin(); element != m_InterpolationList.end(); element = element->GetNext())
        static_cast<RigidbodyInterpolationNode*>(element)->body->Interpolate(t, elapsed);
}

void PhysicsManager::ResetInterpolatedPoses()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    ListHead& list = manager->m_InterpolationList;
    for (ListElement* element = list.begin(); element != list.end(); element = element->GetNext())
    {
        Rigidbody& body = *static_cast<RigidbodyInterpolationNode*>(element)->body;
        // Bodies without an actor have no simulated pose to go back to, and sleeping ones keep the
        // Transform they have.
        if (body.GetActor() == nullptr || body.IsSleeping())
            continue;
        body.GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafeWithoutNotification(body.GetPosition(),
                                                                                                      body.GetRotation());
    }
}

void PhysicsManager::UpdateCloth()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    physx::PxScene* cloth = GetClothPhysicsScene();
    if (manager == nullptr || cloth == nullptr)
        return;
    // Skins the meshes that drive cloth and collects them in m_ClothSkinnedMeshes, which the
    // upload at the end walks. It runs first so that the cloths are stepped against this frame's
    // skinning.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &manager->m_ClothSkinnedMeshes);
    // The layer's cloths are stepped here, not as actors of the cloth scene.
    const std::vector<Cloth*>& cloths = GetSimulatedCloths();
    // After the release the local scene pointer is dead; only the other branch may use it.
    if (cloths.empty())
        ReleaseClothPhysicsScene();
    else
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // A paused world or a zero delta skips the stepping, but the particles are still read back
        // below.
        if (IsWorldPlaying() && dt > 0.0f)
        {
            StepPhysicsScene(*cloth, dt);
            for (Cloth* each : cloths)
                each->Simulate(dt);
        }
        cloth->fetchResults(true);
        // Walks a copy, because the reference above is to the live list and a change to it during
        // the read-back would invalidate the loop.
        for (Cloth* each : std::vector<Cloth*>(cloths))
            each->ReadBackParticles();
    }
    SkinnedMeshRenderer::UploadCloths(manager->m_ClothSkinnedMeshes);
    // The list holds raw pointers that are good for this pass only, so it is emptied rather than
    // kept until the next frame.
    manager->m_ClothSkinnedMeshes.clear();
    manager->m_ClothSkinnedMeshes.shrink_to_fit();
}

physx::PxScene* PhysicsManager::GetClothScene() { return GetOrCreateClothPhysicsScene(m_Gravity.x, m_Gravity.y, m_Gravity.z); }

void PhysicsManager::RecreateSceneIfEmpty()
{
    physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return;
    // Waits for a running simulation to finish; the scene must not be examined or replaced in the
    // middle of a step.
    scene->fetchResults(true);
    // Only static and dynamic rigid actors keep the old scene; actors of other kinds do not count.
    if (scene->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC | physx::PxActorTypeFlag::eRIGID_DYNAMIC) != 0)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    ForgetLayerMaterials();
    RecreateMainPhysicsScene(manager != nullptr && manager->GetEnableAdaptiveForce());
    // The new scene takes the project's settings, as the first one did.
    physx::PxScene* fresh = GetMainPhysicsScene();
    if (fresh != nullptr && manager != nullptr)
    {
        // Recreation is given just the adaptive force flag, so gravity and the bounce threshold
        // have to be set here.
        const Vector3f& gravity = manager->GetGravity();
        fresh->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
        fresh->setBounceThresholdVelocity(manager->GetBounceThreshold());
    }
}

void PhysicsManager::Reset()
{
    Super::Reset();
    GetPhysicsContactsAndTriggers().Reset();
    // Fields are written directly, not through the setters, so the scene keeps its old values
    // until AwakeFromLoad passes these on.
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    ResizeLayerMatrix();
    m_SolverIterationCount = 6;
}

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading wrote the fields directly, so the scene has not seen them. Calling SetGravity with
    // the stored value would not help: it returns early when nothing differs.
    if (physx::PxScene* scene = GetMainPhysicsScene())
    {
        scene->setGravity(physx::PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
        scene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    // The engine's default material is shared, so an instance that is not the one in the manager
    // slot must not overwrite it when it loads.
    if (GetPhysicsSDK() != nullptr && GetManagerPtrFromContext(ManagerContext::kPhysicsManager) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // Only a material already loaded counts; this never loads one.
    auto* material = dynamic_cast<PhysicMaterial*>(Object::IDToPointer(m_DefaultMaterial.GetInstanceID()));
    EngineMaterial& engine = GetDefaultEngineMaterial();
    if (material != nullptr)
    {
        material->CopyPropertiesTo(engine);
        return;
    }
    engine.dynamicFriction = 0.6f;
    engine.staticFriction = 0.6f;
    engine.restitution = 0.0f;
}

void PhysicsManager::MainThreadCleanup()
{
    // The nodes belong to other objects and may outlast this manager. Left linked, they would
    // point at list heads that are gone.
    for (ListHead& bucket : m_DepthBuckets)
        bucket.UnlinkAll();
    m_InterpolationList.UnlinkAll();
    m_PendingMeshWarnings.UnlinkAll();
    Super::MainThreadCleanup();
}

PhysicMaterial* PhysicsManager::GetDefaultMaterial() const { return m_DefaultMaterial; }

bool PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // A NaN component counts as a change, as it never compares equal.
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return false;
    m_Gravity = gravity;
    if (physx::PxScene* scene = GetMainPhysicsScene())
        scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    // Sleeping bodies are not simulated, so without this they would hang where they are under the
    // new gravity.
    WakeAllBodies();
    // Only a cloth scene that already exists is updated; one made later gets m_Gravity from
    // GetClothScene.
    if (physx::PxScene* cloth = GetClothPhysicsScene())
        cloth->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    return true;
}

void PhysicsManager::WakeAllBodies()
{
    // The next element is read after WakeUp returns, so WakeUp must not move a body to another
    // bucket.
    for (ListHead& bucket : m_DepthBuckets)
        for (ListElement* element = bucket.begin(); element != bucket.end(); element = element->GetNext())
            static_cast<ListNode<Rigidbody>*>(element)->GetData()->WakeUp();
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (value == m_BounceThreshold)
        return;
    m_BounceThreshold = value;
    if (physx::PxScene* scene = GetMainPhysicsScene())
        scene->setBounceThresholdVelocity(value);
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    physx::PxShape* shapeA = a.GetShape();
    physx::PxShape* shapeB = b.GetShape();
    if (shapeA == nullptr || shapeB == nullptr)
    {
        ErrorString("Ignore collision failed. Both colliders need to be activated when calling IgnoreCollision");
        return;
    }
    // Asking one side is enough, since both lists are changed together below.
    if (a.IsIgnoring(b) == ignore)
        return;
    physx::PxScene* scene = GetMainPhysicsScene();
    // The lists change first: the refiltered pairs must see the new state.
    a.SetIgnoreCollision(b, ignore);
    b.SetIgnoreCollision(a, ignore);
    // The lists keep the new state even without a scene; only the refiltering is skipped.
    if (scene == nullptr)
        return;
    // An inactive body's actor waits outside the scene: nothing to refilter.
    for (physx::PxShape* shape : {shapeA, shapeB})
        if (physx::PxRigidActor* actor = shape->getActor(); actor != nullptr && actor->getScene() == scene)
            scene->resetFiltering(*actor);
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    // Written as a negated test so that NaN is refused too; value <= 0 would be false for NaN and
    // let it in.
    if (!(value > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetSolverIterationCount(int count) { m_SolverIterationCount = count <= 0 ? 1 : std::min(count, kMaxSolverIterations); }

bool PhysicsManager::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (!ValidLayers(layerA, layerB))
        return false;
    // An unchanged pair stops here, which saves refiltering the actors on both layers.
    if (GetIgnoreLayerCollision(layerA, layerB) == ignore)
        return false;
    uint32_t& rowA = m_LayerCollisionMatrix[size_t(layerA)];
    uint32_t& rowB = m_LayerCollisionMatrix[size_t(layerB)];
    if (ignore)
    {
        // Both rows change, so the order of the layers in a test does not matter. For layers 3 and
        // 8, row 3 loses bit 8 and row 8 loses bit 3; for a layer with itself, both lines clear
        // the same bit.
        rowA &= ~(1u << layerB);
        rowB &= ~(1u << layerA);
    }
    else
    {
        rowA |= 1u << layerB;
        rowB |= 1u << layerA;
    }
    RefilterActorsOnLayers(layerA, layerB);
    return true;
}

bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // Needed because LayersCollide answers false for bad numbers, which the negation below would
    // turn into "ignored".
    if (!ValidLayers(layerA, layerB))
        return false;
    return !LayersCollide(layerA, layerB);
}

void PhysicsManager::AddToDepthBucket(ListElement& node, int depth)
{
    // A depth of -1 lands in bucket 0 and one of 100 in bucket 63. The last bucket mixes depths,
    // so parents are no longer sure to come before children there, hence the error.
    const int bucket = std::clamp(depth, 0, kRigidbodyDepthBuckets - 1);
    if (bucket == kRigidbodyDepthBuckets - 1)
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
    // A node can be in one list at a time, so it leaves its old bucket first; adding it again to
    // the same bucket moves it to the end.
    node.RemoveFromList();
    m_DepthBuckets[size_t(bucket)].push_back(node);
}

float PhysicsManager::InterpolationFraction(double time, double fixedTime, float fixedDeltaTime, float* offset)
{
    // Each time is rounded to single precision before the subtraction, so the result carries float
    // rounding even though the arithmetic is in double.
    const double d = double(float(time)) - double(float(fixedTime));
    if (offset != nullptr)
        *offset = float(d);
    // With a zero step, a positive difference gives infinity and so 1, a negative one 0. In the
    // plain case, 0.015 into a step of 0.02 gives about 0.75.
    const double t = d / double(fixedDeltaTime);
    // NaN (a zero step over a zero difference) lands on 0.
    return t >= 1.0 ? 1.0f : (t > 0.0 ? float(t) : 0.0f);
}

// Rows already present keep their bits; only missing ones are filled, and any beyond 32 are cut
// off.
void PhysicsManager::ResizeLayerMatrix() { m_LayerCollisionMatrix.resize(kPhysicsLayerCount, kAllLayers); }

void PhysicsManager::CheckReadLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() == size_t(kPhysicsLayerCount))
        return;
    ErrorString(Format("The layer collision matrix has %zu rows instead of %d; layers without a row collide with every layer",
                       m_LayerCollisionMatrix.size(), kPhysicsLayerCount)
                    .c_str());
    // Taken before the resize, which would hide how many rows the data had. With 8 rows read, rows
    // 8 to 31 become full and rows 0 to 7 get bits 8 to 31 set, so the matrix stays symmetric.
    // With more than 32, the loops below change nothing.
    const size_t read = std::min(m_LayerCollisionMatrix.size(), size_t(kPhysicsLayerCount));
    ResizeLayerMatrix();
    // A missing row b also means layer b collides in every row read.
    for (size_t a = 0; a < read; ++a)
        for (size_t b = read; b < size_t(kPhysicsLayerCount); ++b)
            m_LayerCollisionMatrix[a] |= 1u << b;
}

// Null when the slot is empty or holds an object of another type.
PhysicsManager* GetPhysicsManagerPtr() { return dynamic_cast<PhysicsManager*>(GetManagerPtrFromContext(ManagerContext::kPhysicsManager)); }

// Dereferences without a check, so it is only for callers that know the manager exists; others use
// the pointer form.
PhysicsManager& GetPhysicsManager() { return *GetPhysicsManagerPtr(); }
