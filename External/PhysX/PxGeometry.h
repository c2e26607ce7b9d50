#pragma once
// Shape geometries: values that describe a box, sphere, capsule, plane,
// convex mesh, triangle mesh or height field, and the holder shapes keep them
// in.
// Real: plain values; isValid checks finite, positive dimensions and a mesh
// where one is needed. Threading: values, any thread. Ownership: a mesh
// geometry refers to its mesh without owning it.
#include "External/PhysX/PxFoundation.h"

namespace physx
{
class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;

struct PxGeometryType
{
    enum Enum : PxI32
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = -1,
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& he) : PxGeometry(PxGeometryType::eBOX), halfExtents(he) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    bool isValid() const { return halfExtents.isFinite() && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f; }
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0.0f; }
    PxReal radius = 0.0f;
};

// A capsule along the shape's local x axis: halfHeight is half the length of
// the segment between the two sphere centres.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(PxReal r, PxReal hh) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0.0f && halfHeight >= 0.0f; }
    PxReal radius = 0.0f;
    PxReal halfHeight = 0.0f;
};

// The half space x <= 0 of the shape's local frame; static actors only.
class PxPlaneGeometry : public PxGeometry
{
public:
    PxPlaneGeometry() : PxGeometry(PxGeometryType::ePLANE) {}
    bool isValid() const { return true; }
};

// A scale applied to a mesh in the frame of the given rotation.
struct PxMeshScale
{
    PxVec3 scale{1.0f, 1.0f, 1.0f};
    PxQuat rotation;

    PxMeshScale() = default;
    explicit PxMeshScale(PxReal s) : scale(s, s, s) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isIdentity() const { return scale == PxVec3(1.0f, 1.0f, 1.0f) && rotation.w == 1.0f; }
    bool isValid() const { return scale.isFinite() && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f && rotation.isSane(); }
};

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    bool isValid() const { return convexMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

struct PxMeshGeometryFlag
{
    enum Enum : PxU32
    {
        eDOUBLE_SIDED = 1 << 1,
    };
};

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxU32 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
    bool isValid() const { return triangleMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxU32 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

// Samples on a grid of rows along x and columns along z, height along y:
// sample (r, c) sits at (r * rowScale, height * heightScale, c * columnScale).
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* hf, PxU32 flags, PxReal hs, PxReal rs, PxReal cs)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(hf), heightScale(hs), rowScale(rs), columnScale(cs), heightFieldFlags(flags)
    {
    }
    bool isValid() const
    {
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) && std::isfinite(columnScale) &&
               heightScale > 0.0f && rowScale != 0.0f && columnScale != 0.0f;
    }
    PxHeightField* heightField = nullptr;
    PxReal heightScale = 1.0f;
    PxReal rowScale = 1.0f;
    PxReal columnScale = 1.0f;
    PxU32 heightFieldFlags = 0;
};

// Any one geometry, by value.
class PxGeometryHolder
{
public:
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxGeometry& g) { storeAny(g); }

    PxGeometryType::Enum getType() const { return mType; }
    const PxGeometry& any() const;
    void storeAny(const PxGeometry& g);

    const PxBoxGeometry& box() const { return mBox; }
    const PxSphereGeometry& sphere() const { return mSphere; }
    const PxCapsuleGeometry& capsule() const { return mCapsule; }
    const PxPlaneGeometry& plane() const { return mPlane; }
    const PxConvexMeshGeometry& convexMesh() const { return mConvex; }
    const PxTriangleMeshGeometry& triangleMesh() const { return mTriangles; }
    const PxHeightFieldGeometry& heightField() const { return mHeightField; }

private:
    PxGeometryType::Enum mType = PxGeometryType::eINVALID;
    PxBoxGeometry mBox;
    PxSphereGeometry mSphere;
    PxCapsuleGeometry mCapsule;
    PxPlaneGeometry mPlane;
    PxConvexMeshGeometry mConvex;
    PxTriangleMeshGeometry mTriangles;
    PxHeightFieldGeometry mHeightField;
};

// True when the geometry of its type is valid (and the type is known).
bool PxIsValidGeometry(const PxGeometry& g);
} // namespace physx
