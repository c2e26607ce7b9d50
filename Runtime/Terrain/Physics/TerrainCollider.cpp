/*
 * Builds the static physics of a terrain: one height field shape on the collider itself, plus
 * fixed actors that carry the colliders of the terrain's trees. Create drives it all: it first
 * tears down the old state through Cleanup, then makes the terrain shape, registers with the
 * heightmap and, in play, adds the trees. Setting new terrain data or a rebuild call from the
 * heightmap comes back to Create, while a release call or the destroying message ends in Cleanup.
 * The tree shapes copy their settings from the terrain shape, so that shape has to exist first.
 */
#include "Runtime/Terrain/Physics/TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "External/PhysX/PxGeometry.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TerrainCollider, &TerrainCollider::InitializeClass, nullptr, &TerrainCollider::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

namespace
{
// Simulation, scene query and visualisation.
constexpr physx::PxU32 kTreeShapeFlags = 11;

physx::PxTransform PoseAt(const Vector3f& position) { return physx::PxTransform(ToPx(position)); }

// Replaces only the low eight bits of word0, which hold the layer: 0x1203 with layer 8 becomes
// 0x1208. The higher bits and the other words pass through.
physx::PxFilterData WithLayer(physx::PxFilterData data, int layer)
{
    data.word0 = (data.word0 & ~0xFFu) | (physx::PxU32(layer) & 0xFFu);
    return data;
}

} // namespace

TerrainCollider::TerrainCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void TerrainCollider::InitializeClass()
{
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(TerrainCollider), kTerrainChanged, &TerrainCollider::OnTerrainChanged,
                                              kTerrainChanged.m_DataType);
}

// Puts the same rename into a table of the caller's as InitializeClass registers globally; a new
// rename belongs in both.
void TerrainCollider::RegisterNameConversions(AllowNameConversions& table)
{
    RegisterAllowNameConversion(table, "TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
}

// Other change flags are ignored here, since shape rebuilds arrive through the heightmap's
// collider list instead.
void TerrainCollider::OnTerrainChanged(Object* receiver, int, MessageData& data)
{
    if (data.GetInt() == kTerrainChangedDestroying)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}

void TerrainCollider::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    Unlink();
}

void TerrainCollider::SetIsTrigger(bool) { WarningString("TerrainColliders can no longer act as triggers since Velka 5.0"); }

// Only the position counts: a rotated or scaled transform leaves the terrain upright and at its
// own size, as PoseAt does for the tree actors.
void TerrainCollider::GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const { out.SetTranslate(transform.GetPosition()); }

void TerrainCollider::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    // Stored before Create, which reads it. From here on the old heightmap can be reached only
    // through m_LinkedHeightmap.
    m_TerrainData = data;
    Create();
}

// The keepOld argument has no effect. Create unregisters and registers again, so the heightmap's
// collider list changes during this call.
void TerrainCollider::RecreateHeightFieldShape(bool) { Create(); }

void TerrainCollider::ReleaseHeightFieldShape() { Cleanup(); }

// Side of a square grid with about 64 trees per cell, rounded up: 64 trees give 1, 65 give
// int(1.0078 + 0.99999994) = 2, thus four cells. No trees give 0, a side TreeCell can't take
// because its clamp range would be empty.
int TerrainCollider::TreeGridSide(size_t treeCount)
{
    // In double: in float 1 + 0.99999994 rounds up to 2, and 64 trees would
    // take four cells.
    return int(std::sqrt(double(treeCount) * 0.015625) + double(0.99999994f));
}

// Rows follow z and columns follow x, both from 0 to 1. With side 2, x = 0.75 and z = 0.5 give 1 *
// 2 + 1 = 3; x = 1 there gives 4, clamped to 3. The cell only chooses the actor that holds a tree,
// not where the tree stands.
int TerrainCollider::TreeCell(float x, float z, int side)
{
    const int cell = int(z * float(side)) * side + int(x * float(side));
    return std::clamp(cell, 0, side * side - 1);
}

// Every early return comes after Cleanup, so a missing, inactive or disabled terrain ends up with
// no shape, no trees and no registration.
void TerrainCollider::Create()
{
    Cleanup();
    TerrainData* data = m_TerrainData;
    if (data == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    Heightmap& heightmap = data->GetHeightmap();
    physx::PxHeightField* field = heightmap.GetPhysicsHeightField();
    if (field == nullptr)
        return;
    const Vector3f size = heightmap.GetSize();
    m_ReciprocalSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    const Vector3f& scale = heightmap.GetScale();
    // A sample of kMaxHeight stands scale.y high: with scale.y = 600, sample 16383 lies at 300.
    // Rows run along x and columns along z, matching the sample layout z + x * m_Height.
    const physx::PxHeightFieldGeometry geometry(field, 0, scale.y / Heightmap::kMaxHeight, scale.x, scale.z);
    // Older data may hold the trigger flag set: the shape stays solid.
    m_IsTrigger = false;
    CreateWithGeometry(geometry);
    if (m_Shape == nullptr)
        return;
    heightmap.AddCollider(*this);
    // Remembered separately from m_TerrainData so that Unlink reaches the heightmap that really
    // holds this collider.
    m_LinkedHeightmap = &heightmap;
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders(*data);
}

void TerrainCollider::Cleanup()
{
    Super::Cleanup();
    ReleaseTreeActors();
    Unlink();
}

// The heightmap keeps a plain pointer to this collider, which must be gone before the collider is.
// Clearing the link makes a second call do nothing.
void TerrainCollider::Unlink()
{
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->RemoveCollider(*this);
    m_LinkedHeightmap = nullptr;
}

// Null entries are grid cells that got no tree. Also used to undo a half-finished build, whose
// actors are not in a scene yet.
void TerrainCollider::ReleaseTreeActors()
{
    for (physx::PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.clear();
    m_TreeActors.shrink_to_fit();
}

// Trees sit at local poses inside their actors, so giving each actor the terrain's new pose moves
// them all without rebuilding shapes.
void TerrainCollider::TransformChanged(int)
{
    if (m_Shape == nullptr)
        return;
    const physx::PxTransform pose = PoseAt(GetOwnTransform().GetPosition());
    for (physx::PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

// Gathers the usable colliders of one prefab, with matrices relative to its root. The records
// point into the prefab and must not outlive it; CreateTreeColliders keeps them only for the
// length of its call.
void TerrainCollider::CollectTreeColliders(const Velka::GameObject& prefab, std::vector<TreeColliderRecord>& out)
{
    const Transform* root = prefab.QueryComponentTransform();
    if (root == nullptr)
        return;
    // The root, then its children depth first in child order.
    std::vector<const Transform*> pending{root};
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        // Pushed last to first because the stack pops from the back: for children A and B, A and
        // all below it come before B. Children are pushed before any check, so a skipped object
        // doesn't hide them.
        for (int i = t->GetChildrenCount() - 1; i >= 0; --i)
            pending.push_back(&t->GetChild(i));
        const Velka::GameObject& go = t->GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Velka::Component& component = go.GetComponentAtIndex(i);
            if (!component.IsDerivedFrom(CLASS_ID(Collider)))
                continue;
            const auto& collider = static_cast<const Collider&>(component);
            if (!collider.GetEnabled() || !go.IsActiveIgnoreImplicitPrefab())
                continue;
            const int classID = collider.GetClassID();
            if (classID != CLASS_ID(BoxCollider) && classID != CLASS_ID(SphereCollider) && classID != CLASS_ID(CapsuleCollider))
            {
                WarningStringObject(
                    Format("TerrainCollider: %s is not supported on terrain at the moment.", collider.GetClassName()).c_str(),
                    prefab.GetInstanceID());
                continue;
            }
            TreeColliderRecord record;
            record.classID = classID;
            record.collider = &collider;
            // A matrix that is not finite is reported and still used.
            collider.GetRelativeMatrix(*root, record.matrix);
            record.layer = go.GetLayer();
            out.push_back(record);
        }
    }
}

// Records are gathered once per prototype, not per tree, and share the prototype's index. Building
// is all or nothing: any failure releases every tree actor and leaves the terrain shape in place.
void TerrainCollider::CreateTreeColliders(TerrainData& data)
{
    const TreeDatabase& database = data.GetTreeDatabase();
    const Vector3f size = data.GetHeightmap().GetSize();
    const auto& prototypes = database.GetTreePrototypes();
    std::vector<std::vector<TreeColliderRecord>> records(prototypes.size());
    bool any = false;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        if (const Velka::GameObject* prefab = prototypes[i].prefab)
            CollectTreeColliders(*prefab, records[i]);
        any = any || !records[i].empty();
    }
    if (!any)
        return;
    const auto& instances = database.GetInstances();
    const int side = TreeGridSide(instances.size());
    m_TreeActors.assign(size_t(side) * size_t(side), nullptr);
    physx::PxPhysics* physics = GetPhysicsSDK();
    physx::PxScene* scene = GetMainPhysicsScene();
    physx::PxMaterial* material = GetLayerMaterial();
    if (material == nullptr)
        material = GetDefaultSDKMaterial();
    if (physics == nullptr || scene == nullptr || material == nullptr)
    {
        ReleaseTreeActors();
        return;
    }
    const physx::PxTransform pose = PoseAt(GetOwnTransform().GetPosition());
    // The cells enter the scene after their last tree, in the order they were
    // made: each cell's compound is built once, not once per shape.
    std::vector<physx::PxRigidStatic*> made;
    for (const TreeInstance& instance : instances)
    {
        // Validated instances name a prototype; a stray index places nothing.
        if (instance.index < 0 || size_t(instance.index) >= records.size() || records[size_t(instance.index)].empty())
            continue;
        const Vector3f& p = instance.position;
        // A reference into the grid, so the actor created below is stored in its cell. The vector
        // must not be resized while it is in use.
        physx::PxRigidStatic*& actor = m_TreeActors[size_t(TreeCell(p.x, p.z, side))];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(pose);
            if (actor == nullptr)
            {
                ErrorStringObject("Could not create tree colliders. Maybe there are more trees than PhysX can handle?", GetInstanceID());
                ReleaseTreeActors();
                return;
            }
            actor->userData = nullptr;
            actor->beginShapeBatch();
            made.push_back(actor);
        }
        // Instance positions are fractions of the terrain size: x = 0.25 on a terrain 1000 wide
        // gives 250.
        const Vector3f local(size.x * p.x, size.y * p.y, size.z * p.z);
        if (!CreateTreeShapes(*actor, records[size_t(instance.index)], instance, local, *material))
        {
            ErrorString("Could not create tree colliders. Maybe there are more Trees than PhysX can handle?");
            ReleaseTreeActors();
            return;
        }
    }
    for (physx::PxRigidStatic* actor : made)
        scene->addActor(*actor);
}

// Adds one tree's shapes to its cell's actor. On false, shapes already added stay on the actor,
// and the caller has to release it.
bool TerrainCollider::CreateTreeShapes(physx::PxRigidStatic& actor, const std::vector<TreeColliderRecord>& records,
                                       const TreeInstance& instance, const Vector3f& localPosition, physx::PxMaterial& material) const
{
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    for (const TreeColliderRecord& record : records)
    {
        const Vector3f t = record.matrix.GetPosition();
        // The collider's offset grows with the tree: 2 units up with a heightScale of 1.5 becomes
        // 3 above the tree's position.
        const Vector3f position = localPosition + Vector3f(t.x * scale.x, t.y * scale.y, t.z * scale.z);
        physx::PxShape* shape = nullptr;
        if (record.classID == CLASS_ID(BoxCollider))
        {
            const Vector3f h = static_cast<const BoxCollider*>(record.collider)->GetScaledHalfExtents(scale);
            shape = actor.createShape(physx::PxBoxGeometry(ToPx(h)), material, physx::PxShapeFlags(kTreeShapeFlags));
        }
        else if (record.classID == CLASS_ID(CapsuleCollider))
        {
            // PhysX takes half the cylinder length, so a length of 3 is passed as 1.5.
            const CapsuleDimensions d = static_cast<const CapsuleCollider*>(record.collider)->GetScaledDimensions(scale);
            shape = actor.createShape(physx::PxCapsuleGeometry(d.radius, d.cylinderLength * 0.5f), material,
                                      physx::PxShapeFlags(kTreeShapeFlags));
        }
        else
        {
            // The cast relies on CollectTreeColliders letting through only boxes, capsules and
            // spheres.
            const float r = static_cast<const SphereCollider*>(record.collider)->GetScaledRadius(scale);
            shape = actor.createShape(physx::PxSphereGeometry(r), material, physx::PxShapeFlags(kTreeShapeFlags));
        }
        if (shape == nullptr)
            return false;
        Quaternionf q;
        MatrixToQuaternion(record.matrix, q);
        // A shape pose holds no scale, which is why the scale went into the dimensions and the
        // offset above.
        shape->setLocalPose(ToPx(position, q));
        shape->setFlags(m_Shape->getFlags());
        shape->setContactOffset(m_Shape->getContactOffset());
        shape->setRestOffset(m_Shape->getRestOffset());
        // With the terrain shape's userData, a hit on a tree leads to the same object as a hit on
        // the ground.
        shape->userData = m_Shape->userData;
        // The layer is that of the prefab object holding the collider, so trees can be filtered
        // apart from the terrain.
        shape->setSimulationFilterData(WithLayer(m_Shape->getSimulationFilterData(), record.layer));
        shape->setQueryFilterData(WithLayer(m_Shape->getQueryFilterData(), record.layer));
    }
    return true;
}
