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
