#pragma once
// One picture of every tree prototype of a terrain, side by side in one
// render texture, as seen from the current camera's pitch and yaw, for the
// tree renderer's distant billboards. A hidden orthographic camera draws
// them again only when the view turns by 0.1 degrees or more.
// Threading: main thread, while the camera that draws the trees renders.
// Ownership: the texture, the camera's game object and the rectangles.
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;
class RenderTexture;
class TreeDatabase;

// The slices of the prototypes of these aspects (width / height): texture
// width and one rectangle per prototype in texture coordinates.
struct ImposterLayout
{
    int width = 0;
    std::vector<Rectf> areas;
};
ImposterLayout ComputeImposterLayout(const std::vector<float>& aspects, int height = 256, int maxWidth = 2048);

// The two billboard parameters of a pitch in radians.
void GetImposterAngleParams(float pitch, float& first, float& second);

class ImposterRenderTexture
{
public:
    explicit ImposterRenderTexture(const TreeDatabase& trees);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Draws the pictures again when the camera turned; true when the texture
    // the tree renderer reads was switched.
    bool UpdateImposters(const Camera& camera);
    void GetBillboardAngleParams(float& first, float& second) const { GetImposterAngleParams(m_LastPitch, first, second); }
    void Cleanup();
    static RenderTexture* CreateImposterTexture(int width, int height, bool mipMaps);

    RenderTexture* GetTexture() const;
    const std::vector<Rectf>& GetAreas() const { return m_Areas; }
    Camera* GetCamera() const;
    bool UsesTexture() const { return m_UseTexture; }
    int GetSkippedUpdates() const { return m_SkippedUpdates; }
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }

private:
    void Render();
    void RenderPrototype(int index);

    const TreeDatabase& m_Trees;
    std::vector<Rectf> m_Areas;
    PPtr<Camera> m_Camera;
    PPtr<RenderTexture> m_SecondTexture;
    PPtr<RenderTexture> m_Texture;
    bool m_Created = false;
    float m_LastPitch;
    float m_LastYaw;
    bool m_UseTexture = true;
    int m_SkippedUpdates = 0;
    int m_TextureHeight = 256;
    int m_MaxTextureWidth = 2048;
    Matrix4x4f m_CameraToWorld;
};
