#pragma once
// Cooking: turns points into a convex hull and triangles into a collision
// mesh, written as bytes that PxPhysics::createConvexMesh and
// createTriangleMesh read back.
// Real: the hull is computed from the points, with at most vertexLimit
// vertices (256 at most) and at most 255 polygons; input that is not finite,
// too large (more than kPxMaxCookingVertices points or coordinates beyond
// 1e18) or degenerate (fewer than four points off one plane) fails with an
// error and writes nothing. Every stage is bounded by the number of points.
// Threading: a cooking object on one thread at a time; two may run at once.
// Ownership: the caller owns descriptions and streams.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"

namespace physx
{
inline constexpr PxU32 kPxMaxCookingVertices = 1u << 20;
inline constexpr PxU32 kPxMaxCookingTriangles = 1u << 21;
inline constexpr PxU32 kPxMaxHullPolygons = 255;
inline constexpr PxReal kPxMaxCookingCoordinate = 1e18f;

struct PxBoundedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
    PxU32 count = 0;
};

struct PxConvexFlag
{
    enum Enum : PxU32
    {
        e16_BIT_INDICES = 1 << 0,
        eCOMPUTE_CONVEX = 1 << 2,
        eINFLATE_CONVEX = 1 << 4,
    };
};

struct PxConvexMeshDesc
{
    // PxVec3 each, at the given stride
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxU32 flags = 0;
    // 4 to 256
    PxU16 vertexLimit = 256;

    bool isValid() const;
};

struct PxMeshFlag
{
    enum Enum : PxU32
    {
        eFLIPNORMALS = 1 << 0,
        e16_BIT_INDICES = 1 << 1,
    };
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    // three indices each, 16- or 32-bit by flags
    PxBoundedData triangles;
    PxU32 flags = 0;
    PxReal convexEdgeThreshold = 0.001f;

    bool isValid() const;
};

struct PxConvexMeshCookingResult
{
    enum Enum : PxI32
    {
        eSUCCESS = 0,
        eZERO_AREA_TEST_FAILED = 1,
        ePOLYGONS_LIMIT_REACHED = 2,
        eFAILURE = 3,
    };
};

struct PxMeshPreprocessingFlag
{
    enum Enum : PxU32
    {
        eWELD_VERTICES = 1 << 0,
    };
};

struct PxPlatform
{
    enum Enum : PxI32
    {
        ePC = 0,
        eXENON = 1,
        ePLAYSTATION3 = 2,
        eARM = 3,
    };
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& s) : scale(s) {}

    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    PxReal skinWidth = 0.025f;
    PxReal areaTestEpsilon = 0.06f;
    PxReal meshSizePerformanceTradeOff = 0.55f;
    PxU32 meshPreprocessParams = 0;
    PxReal meshWeldTolerance = 0.0f;
    bool suppressTriangleMeshRemapTable = false;
    PxTolerancesScale scale;
};

class PxCooking
{
public:
    void release();
    void setParams(const PxCookingParams& params) { mParams = params; }
    const PxCookingParams& getParams() const { return mParams; }

    // False, with an error (and the reason in condition), when no hull can
    // be made. A hull the limits cut down is still written
    // (ePOLYGONS_LIMIT_REACHED is then the condition, and the call succeeds).
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxConvexMeshCookingResult::Enum* condition = nullptr);
    // Degenerate triangles are dropped (the remap table names the kept
    // ones); false, with an error, for invalid input or no triangle left.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);

private:
    friend struct PxLayerAccess;
    PxCooking(PxFoundation& foundation, const PxCookingParams& params) : mFoundation(&foundation), mParams(params) {}
    ~PxCooking() = default;

    PxFoundation* mFoundation;
    PxCookingParams mParams;
};

// Null, with an error, for another version.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
} // namespace physx
