#pragma once
// A camera's shadow culling record: its frustum cut at the shadow distance,
// the optional stable-fit sphere and the camera data every later shadow
// step reads. Allocated from the temporary allocator by the camera's cull
// and owned by its culling results. Main thread; jobs read copies.
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;
struct SceneCullingParameters;

struct ShadowCullContext
{
    const Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToClip;
    Vector3f eyePosition;
    Vector3f viewDirection;
    float cameraPixelWidth = 0.0f;
    float cameraPixelHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float eyePlaneDistance = 0.0f;
    Plane cameraFrustumPlanes[6];
    Plane shadowFrustumPlanes[6]; // left, right, bottom, top, near, far
    Vector3f shadowSphereCenter;
    float shadowSphereRadius = 0.0f;
    float shadowSphereRadiusSq = 0.0f;
    bool useShadowSphere = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float shadowDistanceFraction = 0.0f;
    const SceneCullingParameters* cullingParameters = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
};
