/*
 * Converts between a module's space and the system's simulation space, for values as matrices and
 * for displacement ranges as a box. When localToWorld can't be inverted, the identity takes the
 * inverse's place and the result is still usable as a matrix.
 */
#include "Runtime/Particles/Modules/ParticleModule.h"

bool CalculateModuleTransform(Matrix4x4f& out, bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld)
{
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        out.SetIdentity();
        return false;
    }
    if (systemInWorldSpace)
        out = localToWorld;
    else if (!InvertMatrix4x4General3D(localToWorld.GetPtr(), out.GetPtr()))
        out.SetIdentity();
    // True says that the spaces differ, not that the inversion succeeded.
    return true;
}

bool CalculateModuleTransforms(Matrix4x4f& out, Matrix4x4f& inverse, bool systemInWorldSpace, bool moduleInWorldSpace,
                               const Matrix4x4f& localToWorld)
{
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        out.SetIdentity();
        inverse.SetIdentity();
        return false;
    }
    Matrix4x4f worldToLocal;
    if (!InvertMatrix4x4General3D(localToWorld.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    out = systemInWorldSpace ? localToWorld : worldToLocal;
    inverse = systemInWorldSpace ? worldToLocal : localToWorld;
    return true;
}

void DisplacementBounds(MinMaxAABB& out, const Vector2f ranges[3], float scale, bool moduleInWorldSpace, const Matrix4x4f& localToWorld)
{
    // A range (-1, 2) with scale 3 spans -3 to 6; the corners stay ordered only while x <= y and
    // scale is not negative.
    const MinMaxAABB box(Vector3f(ranges[0].x * scale, ranges[1].x * scale, ranges[2].x * scale),
                         Vector3f(ranges[0].y * scale, ranges[1].y * scale, ranges[2].y * scale));
    if (!moduleInWorldSpace)
    {
        out = box;
        return;
    }
    Matrix4x4f worldToLocal;
    if (!InvertMatrix4x4General3D(localToWorld.GetPtr(), worldToLocal.GetPtr()))
        worldToLocal.SetIdentity();
    // Elements 12 to 14 hold the translation.
    worldToLocal.m_Data[12] = worldToLocal.m_Data[13] = worldToLocal.m_Data[14] = 0.0f;
    out = MinMaxAABB();
    TransformAABBCorners(box, worldToLocal, out);
}
