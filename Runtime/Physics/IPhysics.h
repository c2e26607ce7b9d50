#pragma once
// The 3D physics module's interface (installed with SetIPhysics by the
// module's set-up), for the subsystems that must not depend on the module:
// rigidbody state for the legacy networking and doppler, collision meshes
// for terrain and meshes, cloth skinning. Operations in table order.
// Threading: main thread. Errors: each answers a neutral value (zero,
// null, false) when it cannot do what it is asked.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Object;
class Mesh;
class Matrix4x4f;

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class IPhysics
{
public:
    virtual void SetRigidbodyState(Object& rigidbody, const RigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Object& rigidbody, RigidbodyState& state) = 0;
    virtual Vector3f GetRigidbodyVelocity(Object& rigidbody) = 0;
    virtual Vector3f GetGravity() = 0;
    virtual void SetCapsuleHeight(Object& capsuleCollider, float height) = 0;
    virtual void* ConvertCollisionToManaged(void* record) = 0;
    virtual int GetMeshFilterMeshID(Object& meshFilter) = 0;
    virtual int GetMeshColliderMeshID(Object& meshCollider) = 0;
    virtual void* CreateCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags) = 0;
    virtual bool CookCollisionMesh(Mesh& mesh, bool convex, bool option, std::vector<uint8_t>& bytes) = 0;
    virtual void UpdateClothFromSkin(Object& cloth, const void* vertices, const void* normals, const void* tangents, int stride,
                                     bool finish) = 0;
    virtual void ReleasePhysicsObject(void* object) = 0;
    virtual void* CreateHeightField(const void* description) = 0;
    virtual void ReleaseTriangleMesh(void* mesh) = 0;
    virtual void ReleaseConvexMesh(void* mesh) = 0;
    virtual void* CreateMeshFromCookedData(bool convex, const void* data, uint32_t size) = 0;
    virtual ~IPhysics() {}
};
