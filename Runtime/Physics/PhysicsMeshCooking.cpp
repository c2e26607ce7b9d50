/*
 * Turns a mesh into PhysX collision data and offers that service, with the cloth and contact
 * hooks, through a table of hook rows. CookMesh does the real work: it extracts the triangles,
 * applies the matrix if asked, fills a descriptor and writes the cooked bytes to a stream.
 * CreateCollisionMesh feeds those bytes back to the SDK to get a mesh object, while
 * CookCollisionMesh hands them to the caller, cooked for a chosen platform. The cooking object is
 * shared, so its parameters are put back after a platform change.
 */
#include "Runtime/Physics/PhysicsMeshCooking.h"

#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Physics/ContactsAndTriggers.h"

#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"

namespace
{
class MeshCookingService final : public IPhysicsMeshCooking
{
public:
    void* CreateNxMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int flags) override
    {
        return CreateCollisionMesh(mesh, convex, transform, flags);
    }
    // The pointer must come from a CreateNxMesh call with convex false. The cast from void* checks
    // nothing, so a convex mesh passed here would be treated as the wrong type.
    void ReleaseNxTriangleMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physx::PxTriangleMesh*>(mesh)->release();
    }
    void ReleaseNxConvexMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physx::PxConvexMesh*>(mesh)->release();
    }
};

MeshCookingService s_MeshCooking;
constexpr int kMirroringTransform = 0x4;

MonoObject* CollisionRecordToManaged(void* record)
{
    return record != nullptr ? static_cast<MonoObject*>(ConvertCollisionToManaged(*static_cast<const ContactRecord*>(record))) : nullptr;
}

constexpr HookRow kPhysicsHookRows[] = {
    VELKA_HOOK_ROW(SceneManagementHooks, physicsMeshCooking, &s_MeshCooking),
    VELKA_HOOK_ROW(MonoHooks, collisionToManaged, &CollisionRecordToManaged),
    // A cloth-driving skinned renderer hands its skin to its cloth and takes
    // the cloth's bounds as its own.
    VELKA_HOOK_ROW(MeshRenderersHooks, setClothSkinningInput, &SetClothSkinningInput),
    VELKA_HOOK_ROW(MeshRenderersHooks, getClothWorldBounds, &GetClothWorldBounds),
};
} // namespace

bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags, physx::PxOutputStream& out)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    CollisionMeshTriangles triangles;
    if (!ExtractCollisionTriangles(mesh, triangles))
        return false;
    // Changes the extracted vertices, not the mesh. The mirroring bit alone (0x4) is non-zero too,
    // so it also applies the matrix.
    if (transformFlags != 0)
        for (Vector3f& v : triangles.vertices)
            v = matrix.MultiplyVector3(v);
    if (convex)
    {
        // A hull is computed from the points alone. Triangle order plays no part, which is why the
        // mirroring bit is not looked at in this branch.
        physx::PxConvexMeshDesc desc;
        desc.points.data = triangles.vertices.data();
        desc.points.stride = sizeof(Vector3f);
        desc.points.count = physx::PxU32(triangles.vertices.size());
        desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, out);
    }
    physx::PxTriangleMeshDesc desc;
    desc.points.data = triangles.vertices.data();
    desc.points.stride = sizeof(Vector3f);
    desc.points.count = physx::PxU32(triangles.vertices.size());
    desc.triangles.data = triangles.indices.data();
    desc.triangles.stride = 3 * sizeof(uint16_t);
    // Three 16-bit indices make one triangle: 36 indices give 12 triangles.
    desc.triangles.count = physx::PxU32(triangles.indices.size() / 3);
    desc.convexEdgeThreshold = 0.001f;
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    // A mirroring matrix reverses the winding of the triangles, so without the flip their front
    // sides would face inwards.
    if (transformFlags & kMirroringTransform)
        desc.flags |= physx::PxMeshFlag::eFLIPNORMALS;
    return cooking->cookTriangleMesh(desc, out);
}

void* CreateCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags)
{
    physx::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    physx::PxDefaultMemoryOutputStream stream;
    if (!CookMesh(mesh, convex, matrix, transformFlags, stream))
        return nullptr;
    // Reads straight from the stream's memory, so the stream has to live until the mesh is
    // created.
    physx::PxDefaultMemoryInputData input(stream.getData(), stream.getSize());
    if (convex)
        return physics->createConvexMesh(input);
    return physics->createTriangleMesh(input);
}

bool CookCollisionMesh(const Mesh& mesh, bool convex, bool option, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    physx::PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
    {
        bytes.shrink_to_fit();
        return false;
    }
    const physx::PxCookingParams saved = cooking->getParams();
    physx::PxCookingParams params = saved;
    params.targetPlatform = option ? physx::PxPlatform::eXENON : physx::PxPlatform::ePC;
    cooking->setParams(params);
    physx::PxDefaultMemoryOutputStream stream;
    const bool cooked = CookMesh(mesh, convex, Matrix4x4f::CreateIdentity(), 0, stream);
    // Restored before the result is looked at, so a failed cook also leaves the shared cooking
    // object with its former parameters.
    cooking->setParams(saved);
    if (!cooked)
    {
        // The vector is already empty; this asks it to give back its old capacity as well.
        bytes.shrink_to_fit();
        return false;
    }
    bytes.assign(stream.getData(), stream.getData() + stream.getSize());
    return true;
}

std::span<const HookRow> PhysicsHookRows() { return HookRows(kPhysicsHookRows); }
