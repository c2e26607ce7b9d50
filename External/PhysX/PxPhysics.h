#pragma once
// The physics object and what it makes: materials, rigid actors (static and
// dynamic) with their shapes, convex and triangle meshes and height fields.
// Real: actors, shapes and materials drive the solver underneath; a pose,
// velocity, force or dimension that is not finite is refused with an
// invalid-parameter error and never reaches the solver (the call then does
// nothing, or a create call returns null).
// Threading: main thread only, never while the actor's scene simulates.
// Ownership: the physics object owns everything it makes until its release;
// an actor owns its shapes; shapes refer to materials and meshes, which count
// those references and stay alive until the last one goes.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometry.h"

#include <type_traits>
#include <vector>

namespace physx
{
class PxScene;
class PxSceneDesc;
class PxRigidActor;
class PxRigidStatic;
class PxRigidDynamic;
class PxPhysics;
struct PxLayerAccess;
struct PxBulletShape;
struct PxBulletActor;
struct PxBulletConvex;
struct PxBulletTriangles;

struct PxCombineMode
{
    // Of two materials in contact, the mode with the higher value decides.
    enum Enum : PxI32
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
        eN_VALUES = 4,
    };
};

class PxMaterial
{
public:
    // Drops the caller's reference; shapes that use the material keep it.
    void release();
    PxU32 getReferenceCount() const { return mReferences; }

    void setStaticFriction(PxReal v);
    PxReal getStaticFriction() const { return mStaticFriction; }
    void setDynamicFriction(PxReal v);
    PxReal getDynamicFriction() const { return mDynamicFriction; }
    // Clamped to [0, 1].
    void setRestitution(PxReal v);
    PxReal getRestitution() const { return mRestitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getFrictionCombineMode() const { return mFrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getRestitutionCombineMode() const { return mRestitutionCombine; }

    void* userData = nullptr;

private:
    friend struct PxLayerAccess;
    PxMaterial() = default;
    ~PxMaterial() = default;

    PxPhysics* mPhysics = nullptr;
    PxU32 mReferences = 1;
    PxReal mStaticFriction = 0.0f;
    PxReal mDynamicFriction = 0.0f;
    PxReal mRestitution = 0.0f;
    PxCombineMode::Enum mFrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum mRestitutionCombine = PxCombineMode::eAVERAGE;
};

// The value two materials in contact use: the higher mode of the two combines
// v0 and v1.
PxReal PxCombineMaterialValues(PxCombineMode::Enum mode0, PxReal v0, PxCombineMode::Enum mode1, PxReal v1);

struct PxShapeFlag
{
    enum Enum : PxU32
    {
        eSIMULATION_SHAPE = 1 << 0,
        eSCENE_QUERY_SHAPE = 1 << 1,
        eTRIGGER_SHAPE = 1 << 2,
        eVISUALIZATION = 1 << 3,
    };
};
using PxShapeFlags = PxU32;

// Four words per shape that the filter shader and the queries read.
struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    constexpr PxFilterData() = default;
    constexpr PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    constexpr bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

class PxShape
{
public:
    PxGeometryType::Enum getGeometryType() const { return mGeometry.getType(); }
    // The new geometry must be valid and of the shape's type.
    void setGeometry(const PxGeometry& geometry);
    PxGeometryHolder getGeometry() const { return mGeometry; }
    bool getBoxGeometry(PxBoxGeometry& g) const;
    bool getSphereGeometry(PxSphereGeometry& g) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& g) const;
    bool getPlaneGeometry(PxPlaneGeometry& g) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& g) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& g) const;

    PxRigidActor* getActor() const { return mActor; }
    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return mLocalPose; }

    // A change on a shape in a scene (between steps) has the actor's pairs
    // filtered again, as PxScene::resetFiltering does.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return mSimulationFilter; }
    void setQueryFilterData(const PxFilterData& data) { mQueryFilter = data; }
    PxFilterData getQueryFilterData() const { return mQueryFilter; }

    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getNbMaterials() const { return static_cast<PxU16>(mMaterials.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size) const;

    // Greater than the rest offset; pairs closer than the sum of their
    // contact offsets touch.
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return mContactOffset; }
    void setRestOffset(PxReal offset);
    PxReal getRestOffset() const { return mRestOffset; }

    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    PxShapeFlags getFlags() const { return mFlags; }

    void* userData = nullptr;

private:
    friend struct PxLayerAccess;
    PxShape() = default;
    ~PxShape() = default;

    PxRigidActor* mActor = nullptr;
    PxGeometryHolder mGeometry;
    PxTransform mLocalPose;
    PxFilterData mSimulationFilter;
    PxFilterData mQueryFilter;
    PxInlineArray<PxMaterial*, 1> mMaterials;
    PxReal mContactOffset = 0.02f;
    PxReal mRestOffset = 0.0f;
    PxShapeFlags mFlags = 0;
    PxBulletShape* mBullet = nullptr;
};

struct PxActorType
{
    enum Enum : PxI32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
    };
};

// Bits of the kinds PxScene::getActors and getNbActors count.
struct PxActorTypeFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 1 << 0,
        eRIGID_DYNAMIC = 1 << 1,
        // The layer makes no cloth actors, so a scene counts none.
        eCLOTH = 1 << 5,
    };
};
using PxActorTypeFlags = PxU32;

struct PxActorFlag
{
    enum Enum : PxU32
    {
        eVISUALIZATION = 1 << 0,
        eDISABLE_GRAVITY = 1 << 1,
        eSEND_SLEEP_NOTIFIES = 1 << 2,
        eDISABLE_SIMULATION = 1 << 3,
    };
};
using PxActorFlags = PxU32;

class PxActor
{
public:
    // Removes the actor from its scene and releases it with its shapes.
    void release();
    PxActorType::Enum getType() const { return mType; }
    PxScene* getScene() const { return mScene; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const { return mActorFlags; }
    // Calls refused because a pose, velocity, force or torque was not
    // finite; only the first of them is reported as an error.
    PxU32 getRefusedCallCount() const;

    // The actor as the given kind, or null.
    template<class T>
    T* is();
    template<class T>
    const T* is() const;

    void* userData = nullptr;

protected:
    friend struct PxLayerAccess;
    explicit PxActor(PxActorType::Enum type) : mType(type) {}
    ~PxActor() = default;

    PxActorType::Enum mType;
    PxScene* mScene = nullptr;
    PxPhysics* mPhysics = nullptr;
    PxActorFlags mActorFlags = PxActorFlag::eVISUALIZATION;
    PxBulletActor* mBullet = nullptr;
};

class PxRigidActor : public PxActor
{
public:
    PxTransform getGlobalPose() const;
    // Moves the actor at once (a kinematic too); a pose that is not valid is
    // refused.
    void setGlobalPose(const PxTransform& pose, bool autowake = true);

    // Null, with an error, when the geometry is not valid or not allowed on
    // this actor (planes and triangle meshes only on statics and kinematics
    // for simulation) or there is no material.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION);
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION)
    {
        PxMaterial* m = &material;
        return createShape(geometry, &m, 1, flags);
    }
    // Removes and releases the shape; its touching pairs are reported lost.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return static_cast<PxU32>(mShapes.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start = 0) const;

    // For an actor in no scene: the shapes made and changed between the two
    // calls join its collision once, at the end, instead of its compound
    // being rebuilt at every call. addActor ends the batch first. Refused,
    // with an error, for an actor in a scene.
    void beginShapeBatch();
    void endShapeBatch();

protected:
    friend struct PxLayerAccess;
    using PxActor::PxActor;
    ~PxRigidActor() = default;

    PxInlineArray<PxShape*, 1> mShapes;
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend struct PxLayerAccess;
    PxRigidStatic() : PxRigidActor(PxActorType::eRIGID_STATIC) {}
    ~PxRigidStatic() = default;
};

struct PxForceMode
{
    enum Enum : PxI32
    {
        eFORCE = 0,           // mass × length / time², applied over the step
        eIMPULSE = 1,         // mass × length / time, at once
        eVELOCITY_CHANGE = 2, // length / time, at once, mass ignored
        eACCELERATION = 3,    // length / time², over the step, mass ignored
    };
};

struct PxRigidBodyFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 0,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 1 << 1,
        eENABLE_CCD = 1 << 2,
    };
};
using PxRigidBodyFlags = PxU32;

class PxRigidBody : public PxRigidActor
{
public:
    // Mass > 0; 0 makes the body immovable by contacts and forces.
    void setMass(PxReal mass);
    PxReal getMass() const;
    PxReal getInvMass() const;
    void setMassSpaceInertiaTensor(const PxVec3& m);
    PxVec3 getMassSpaceInertiaTensor() const;
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const;

    void setLinearVelocity(const PxVec3& v, bool autowake = true);
    PxVec3 getLinearVelocity() const;
    void setAngularVelocity(const PxVec3& v, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    // Each step scales the velocity by 1 - min(1, d × dt).
    void setLinearDamping(PxReal d);
    PxReal getLinearDamping() const;
    void setAngularDamping(PxReal d);
    PxReal getAngularDamping() const;
    void setMaxAngularVelocity(PxReal v);
    PxReal getMaxAngularVelocity() const;
    // The fastest a contact pushes this body out of an overlap; > 0.
    void setMaxDepenetrationVelocity(PxReal v);
    PxReal getMaxDepenetrationVelocity() const;

    // Through the centre of mass, world frame; ignored on kinematics.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void clearForce(PxForceMode::Enum mode = PxForceMode::eFORCE);
    void clearTorque(PxForceMode::Enum mode = PxForceMode::eFORCE);

    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    PxRigidBodyFlags getRigidBodyFlags() const { return mBodyFlags; }

protected:
    friend struct PxLayerAccess;
    using PxRigidActor::PxRigidActor;
    ~PxRigidBody() = default;

    PxRigidBodyFlags mBodyFlags = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    // Kinematics only: the pose the body reaches by the end of the next step,
    // moving there with the velocity that takes it there.
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;

    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // Mass-normalised kinetic energy below which the body may sleep.
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const;
    void setWakeCounter(PxReal seconds);
    PxReal getWakeCounter() const;
    void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1);
    void getSolverIterationCounts(PxU32& minPositionIters, PxU32& minVelocityIters) const;

private:
    friend struct PxLayerAccess;
    PxRigidDynamic() : PxRigidBody(PxActorType::eRIGID_DYNAMIC) {}
    ~PxRigidDynamic() = default;
};

template<class T>
T* PxActor::is()
{
    return const_cast<T*>(static_cast<const PxActor*>(this)->is<T>());
}
template<class T>
const T* PxActor::is() const
{
    if constexpr (std::is_same_v<T, PxRigidStatic>)
        return mType == PxActorType::eRIGID_STATIC ? static_cast<const PxRigidStatic*>(this) : nullptr;
    else if constexpr (std::is_same_v<T, PxRigidDynamic> || std::is_same_v<T, PxRigidBody>)
        return mType == PxActorType::eRIGID_DYNAMIC ? static_cast<const T*>(this) : nullptr;
    else
        return static_cast<const T*>(this);
}

// One face of a convex hull: its plane (n·x + d = 0, n pointing out) and its
// corners, as mNbVerts entries of the index buffer from mIndexBase.
struct PxHullPolygon
{
    PxReal mPlane[4];
    PxU16 mNbVerts;
    PxU16 mIndexBase;
};

class PxConvexMesh
{
public:
    void release();
    PxU32 getReferenceCount() const { return mReferences; }
    PxU32 getNbVertices() const { return static_cast<PxU32>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    PxU32 getNbPolygons() const { return static_cast<PxU32>(mPolygons.size()); }
    bool getPolygonData(PxU32 index, PxHullPolygon& data) const;
    const PxU8* getIndexBuffer() const { return mIndices.data(); }
    // For a density of 1.
    void getMassInformation(PxReal& mass, PxVec3& localInertia, PxVec3& localCenterOfMass) const;
    PxBounds3 getLocalBounds() const;

private:
    friend struct PxLayerAccess;
    PxConvexMesh() = default;
    ~PxConvexMesh() = default;

    PxPhysics* mPhysics = nullptr;
    PxU32 mReferences = 1;
    std::vector<PxVec3> mVertices;
    std::vector<PxHullPolygon> mPolygons;
    std::vector<PxU8> mIndices;
    PxBulletConvex* mBullet = nullptr;
};

struct PxTriangleMeshFlag
{
    enum Enum : PxU32
    {
        eHAS_16BIT_TRIANGLE_INDICES = 1 << 1,
    };
};

class PxTriangleMesh
{
public:
    void release();
    PxU32 getReferenceCount() const { return mReferences; }
    PxU32 getNbVertices() const { return static_cast<PxU32>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    PxU32 getNbTriangles() const { return static_cast<PxU32>(mIndices.size() / 3); }
    // Three 32-bit indices per triangle: the layer keeps wide indices whatever
    // the cooked input was (getTriangleMeshFlags says 0).
    const void* getTriangles() const { return mIndices.data(); }
    PxU32 getTriangleMeshFlags() const { return 0; }
    // For each kept triangle, its index in the cooked input (degenerate input
    // triangles are dropped).
    const PxU32* getTrianglesRemap() const { return mRemap.data(); }
    PxBounds3 getLocalBounds() const;

private:
    friend struct PxLayerAccess;
    PxTriangleMesh() = default;
    ~PxTriangleMesh() = default;

    PxPhysics* mPhysics = nullptr;
    PxU32 mReferences = 1;
    std::vector<PxVec3> mVertices;
    std::vector<PxU32> mIndices;
    std::vector<PxU32> mRemap;
    PxBulletTriangles* mBullet = nullptr;
};

struct PxHeightFieldSample
{
    PxI16 height = 0;
    // The top bit of the first index is the tessellation flag: set, the
    // cell from this sample splits from (row, column) to
    // (row + 1, column + 1); clear, along the other diagonal.
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;

    PxU8 tessFlag() const { return materialIndex0 & kTessFlag; }
    static constexpr PxU8 kTessFlag = 0x80;
};
static_assert(sizeof(PxHeightFieldSample) == 4);

struct PxHeightFieldFormat
{
    enum Enum : PxI32
    {
        eS16_TM = 1,
    };
};

struct PxStridedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
};

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    // nbRows × nbColumns PxHeightFieldSample, row after row.
    PxStridedData samples;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;

    // At least 2 × 2 samples, with their data, no more than 4097 × 4097, a
    // finite thickness and edge threshold.
    bool isValid() const;
};

class PxHeightField
{
public:
    void release();
    PxU32 getReferenceCount() const { return mReferences; }
    PxU32 getNbRows() const { return mRows; }
    PxU32 getNbColumns() const { return mColumns; }
    PxReal getThickness() const { return mThickness; }
    PxReal getConvexEdgeThreshold() const { return mConvexEdgeThreshold; }
    PxU32 getFlags() const { return mFlags; }
    PxHeightFieldFormat::Enum getFormat() const { return PxHeightFieldFormat::eS16_TM; }
    // The stored height of sample (row, column), unscaled.
    PxReal getHeight(PxU32 row, PxU32 column) const { return mSamples[static_cast<size_t>(row) * mColumns + column].height; }
    const PxHeightFieldSample& getSample(PxU32 row, PxU32 column) const { return mSamples[static_cast<size_t>(row) * mColumns + column]; }
    // Copies every sample, row after row, into buffer; the count written.
    PxU32 saveCells(void* buffer, PxU32 bufferSize) const;
    // Writes the sub-description's samples with their first one at
    // (startRow, startColumn); the part outside the field is dropped. Every
    // shape built on the field follows, its bounds grown to hold a raise
    // (shrinkBounds is accepted; bounds are always fitted to the samples).
    // False, with an error, for a sub-description that is not valid.
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subDesc, bool shrinkBounds = false);

private:
    friend struct PxLayerAccess;
    PxHeightField() = default;
    ~PxHeightField() = default;

    PxPhysics* mPhysics = nullptr;
    PxU32 mReferences = 1;
    PxU32 mRows = 0;
    PxU32 mColumns = 0;
    PxReal mThickness = -1.0f;
    PxReal mConvexEdgeThreshold = 0.0f;
    PxU32 mFlags = 0;
    std::vector<PxHeightFieldSample> mSamples;
    // the shapes built on it, to rebuild after modifySamples
    std::vector<PxShape*> mShapes;
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;

    bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

class PxProfileZoneManager;

class PxPhysics
{
public:
    // Every scene, actor, material and mesh made by it must be gone.
    void release();
    PxFoundation& getFoundation() const { return *mFoundation; }
    const PxTolerancesScale& getTolerancesScale() const { return mScale; }

    PxScene* createScene(const PxSceneDesc& desc);
    PxU32 getNbScenes() const { return mSceneCount; }

    // Null, with an error, for a pose that is not valid.
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);

    // At most 65535 materials live at once; null beyond, and for friction
    // below 0 or a value that is not finite.
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const { return static_cast<PxU32>(mMaterials.size()); }
    // In creation order.
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start = 0) const;

    // From the bytes PxCooking wrote; null, with an error, for other bytes.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxU32 getNbConvexMeshes() const { return mConvexCount; }
    PxU32 getNbTriangleMeshes() const { return mTriangleMeshCount; }
    PxU32 getNbHeightFields() const { return mHeightFieldCount; }

private:
    friend struct PxLayerAccess;
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : mFoundation(&foundation), mScale(scale) {}
    ~PxPhysics() = default;

    PxFoundation* mFoundation;
    PxTolerancesScale mScale;
    std::vector<PxMaterial*> mMaterials;
    PxU32 mSceneCount = 0;
    PxU32 mConvexCount = 0;
    PxU32 mTriangleMeshCount = 0;
    PxU32 mHeightFieldCount = 0;
};

// Null, with an error, for another version, an invalid scale or while
// another physics object exists.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, PxProfileZoneManager* profileZoneManager = nullptr);
PxPhysics* PxGetPhysics();
// Height fields are always available; the other kinds are not built by this
// layer, so there is nothing to register for them.
void PxRegisterHeightFields(PxPhysics& physics);
void PxRegisterArticulations(PxPhysics& physics);
void PxRegisterCloth(PxPhysics& physics);
void PxRegisterParticles(PxPhysics& physics);
} // namespace physx
