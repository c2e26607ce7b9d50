/*
 * Packs the tree prototypes into strips of one texture and redraws them with a private camera that
 * copies the viewer's pitch and yaw. The constructor fixes the strips from the prototype aspects
 * and makes the texture and camera. UpdateImposters then compares angles and calls Render, which
 * clears the whole texture once and lets RenderPrototype fill one strip at a time. m_LastPitch and
 * m_LastYaw hold the angles of the last picture, and the pitch also feeds the billboard
 * parameters. While the texture or camera pointer is null, as after Cleanup, updates do nothing.
 */
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kImposterHideFlags = 61;
// 0.1 degrees.
constexpr float kAngleEpsilon = 0.0017453292f;
constexpr float kRadToDeg = 57.2957763671875f;

// Rounds to the closer power of two, the larger one on a tie: 300 is 44 above 256 and 212 below
// 512 and gives 256, while 384 is 128 from both and gives 512. Values of 1 or less give 1, so a
// layout without prototypes still has a width to divide by.
int NearestPowerOfTwoTiesUp(int value)
{
    if (value <= 1)
        return 1;
    int lower = 1;
    while (lower * 2 <= value)
        lower *= 2;
    const int upper = lower * 2;
    return value - lower < upper - value ? lower : upper;
}

// Smallest turn between two angles in radians. fmod leaves a value between -2 pi and 2 pi, and one
// wrap brings it within half a turn: 0.01 against 6.28 gives -6.27, then about 0.013.
float AngleDifference(float a, float b)
{
    const float twoPi = 2.0f * float(M_PI);
    float d = std::fmod(a - b, twoPi);
    if (d > float(M_PI))
        d -= twoPi;
    else if (d < -float(M_PI))
        d += twoPi;
    return std::fabs(d);
}
} // namespace

// The sum counts one extra texel per prototype but the shares do not, so the strips end short of
// the right edge. Aspects 1 and 0.5 at height 256 give 257 + 129 = 386, a width of 512 and shares
// of 0.663 and 0.332. Aspects above 1 are capped because RenderPrototype draws such trees in a
// square view.
ImposterLayout ComputeImposterLayout(const std::vector<float>& aspects, int height, int maxWidth)
{
    ImposterLayout layout;
    float sum = 0.0f;
    for (float aspect : aspects)
        sum += std::min(aspect, 1.0f) * float(height) + 1.0f;
    layout.width = std::min(NearestPowerOfTwoTiesUp(int(std::lround(sum))), maxWidth);
    const float texel = 1.0f / float(layout.width);
    float x = 0.0f;
    for (float aspect : aspects)
    {
        const float share = float(height) * std::min(aspect, 1.0f) / sum;
        // A texel is taken off both sides while x still advances by the full share, which leaves
        // two texels between neighbouring trees.
        layout.areas.push_back(Rectf(x + texel, 0.0f, share - 2.0f * texel, 1.0f));
        x += share;
    }
    return layout;
}

void GetImposterAngleParams(float pitch, float& first, float& second)
{
    float degrees = pitch * kRadToDeg;
    // A small negative pitch can arrive as an angle just under a full turn: 350 degrees becomes
    // -10.
    if (degrees > 90.0f)
        degrees -= 360.0f;
    first = 1.0f - std::cos(degrees / kRadToDeg);
    const float a = std::fabs(degrees);
    float value = 0.0f;
    // Smooth step from 40 to 90 degrees: at 65 degrees c is 0.5 and so is the value. The floor of
    // 0.1 applies below the ramp and over its first part.
    if (a >= 40.0f)
    {
        const float c = std::clamp((a - 40.0f) / 50.0f, 0.0f, 1.0f);
        value = 3.0f * c * c - 2.0f * c * c * c;
    }
    second = std::max(value, 0.1f);
}

// Only describes the texture; its surfaces are made later, when UpdateImposters finds IsCreated
// false. Returns null when no object was produced.
RenderTexture* ImposterRenderTexture::CreateImposterTexture(int width, int height, bool mipMaps)
{
    auto* texture = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kImposterHideFlags);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(RenderTextureFormat(0));
    texture->SetDepthFormat(DepthBufferFormat(1));
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    return texture;
}

// The infinite start angles make the first UpdateImposters draw, as they fail its finite test.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& trees)
    : m_Trees(trees), m_LastPitch(INFINITY), m_LastYaw(INFINITY), m_CameraToWorld(Matrix4x4f::CreateIdentity())
{
    std::vector<float> aspects;
    for (const TreeDatabase::Prototype& p : trees.GetPrototypes())
        aspects.push_back(p.treeAspectRatio);
    ImposterLayout layout = ComputeImposterLayout(aspects, m_TextureHeight, m_MaxTextureWidth);
    m_Areas = std::move(layout.areas);
    RenderTexture* texture = CreateImposterTexture(layout.width, m_TextureHeight, true);
    Velka::GameObject* go = CreateGameObjectWithHideFlags("Imposter Camera", true, kImposterHideFlags, "Camera", nullptr);
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    // Both members stay null unless both objects exist, and UpdateImposters returns early on that.
    if (texture == nullptr || camera == nullptr)
        return;
    m_Texture = texture;
    m_Camera = camera;
    camera->SetTargetTexture(texture);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    // The mask is empty and the camera disabled because Render sets it up by hand and
    // RenderPrototype draws the meshes directly.
    camera->SetCullingMask(0);
    camera->SetEnabled(false);
    m_Created = true;
}

ImposterRenderTexture::~ImposterRenderTexture() { Cleanup(); }

RenderTexture* ImposterRenderTexture::GetTexture() const { return m_Texture; }

Camera* ImposterRenderTexture::GetCamera() const { return m_Camera; }

// Can be called repeatedly: the pointers are nulled, so the destructor's call after an explicit
// one finds nothing to destroy. The camera goes before the texture it targets.
void ImposterRenderTexture::Cleanup()
{
    if (Camera* camera = m_Camera)
        DestroyObjectHighLevel(camera->GetGameObjectPtr());
    for (PPtr<RenderTexture>* slot : {&m_Texture, &m_SecondTexture})
    {
        if (RenderTexture* texture = *slot)
            DestroySingleObject(texture);
        *slot = PPtr<RenderTexture>();
    }
    m_Camera = PPtr<Camera>();
    m_Areas.clear();
    m_Created = false;
}

bool ImposterRenderTexture::UpdateImposters(const Camera& current)
{
    bool switched = false;
    Camera* camera = m_Camera;
    RenderTexture* texture = m_Texture;
    if (camera == nullptr || texture == nullptr)
        return false;
    if (m_SkippedUpdates > 15 && !m_UseTexture)
    {
        m_UseTexture = true;
        camera->SetTargetTexture(texture);
        switched = true;
    }
    const Transform* transform = current.GetGameObject().QueryComponentTransform();
    const Vector3f euler = QuaternionToEuler(transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1));
    const float pitch = euler.x, yaw = euler.y;
    // The comparison is with the last drawn picture, not the last call, so slow turns add up: at
    // 0.04 degrees a call, the third call reaches 0.12 and draws. Moving without turning does not
    // redraw, and a texture that is not created is drawn whatever the angles.
    if (!switched && texture->IsCreated() && std::isfinite(m_LastPitch) && std::isfinite(m_LastYaw) &&
        AngleDifference(pitch, m_LastPitch) < kAngleEpsilon && AngleDifference(yaw, m_LastYaw) < kAngleEpsilon)
    {
        ++m_SkippedUpdates;
        return false;
    }
    if (!texture->IsCreated())
    {
        texture->Create();
        // The camera names the texture's surfaces, which only exist now: a
        // camera still holding the back buffer would draw at screen size.
        camera->SetTargetTexture(nullptr);
        camera->SetTargetTexture(texture);
    }
    // Stored before Render, which takes the camera's rotation from these members.
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    Render();
    return switched;
}

void ImposterRenderTexture::Render()
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    Camera* camera = m_Camera;
    Transform* transform = camera->GetGameObject().QueryComponentTransform();
    // The members are in radians and the transform takes degrees. Roll stays zero, so a tilted
    // viewer does not tilt the trees in their strips.
    transform->SetLocalEulerAngles(Vector3f(m_LastPitch * kRadToDeg, m_LastYaw * kRadToDeg, 0.0f));
    // Taken after the rotation is set and before RenderPrototype moves the camera for the
    // individual trees.
    m_CameraToWorld = camera->GetCameraToWorldMatrix();
    RenderManager& manager = GetRenderManager();
    Camera* previous = manager.GetCurrentCamera();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // RenderPrototype leaves its strip and its own clear flags on the camera. Both are put back
    // here so that the clear is set up for the full texture, not the last strip.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetClearFlags(2);
    manager.SetCurrentCamera(camera);
    camera->SetupRender(context, kRenderFlagSetRenderTarget);
    camera->ClearNoSkybox(false);
    // A scene without render settings draws with the ambient already set.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    // The rectangles date from construction while the prototypes are read live, so a prototype
    // added since then has no strip and is not drawn.
    for (size_t i = 0; i < m_Trees.GetPrototypes().size() && i < m_Areas.size(); ++i)
        RenderPrototype(int(i));
    // SetupRender pointed the device at the imposter texture, so the interrupted camera must be
    // made current and set up again before its own drawing goes on.
    manager.SetCurrentCamera(previous);
    if (previous != nullptr)
        previous->StandaloneSetup(context);
}

// Aims at the tree's middle from 2 * (W + H) away and shows max(W, H) units vertically. With W 4,
// H 10 and top 9.5 the aim is at height 4.5, the distance 28 and the orthographic size 5. A tree
// 12 wide and 8 high gets a 12 by 12 view with 2 units spare above and below, which
// BuildTreeBillboardMesh allows for in its corners.
void ImposterRenderTexture::RenderPrototype(int index)
{
    const TreeDatabase::Prototype& p = m_Trees.GetPrototypes()[size_t(index)];
    Mesh* mesh = PPtr<Mesh>(p.mesh);
    if (p.materials.empty() || mesh == nullptr)
        return;
    Camera* camera = m_Camera;
    Transform* transform = camera->GetGameObject().QueryComponentTransform();
    const float H = p.treeHeight, W = p.treeWidth;
    const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, 1));
    transform->SetPosition(Vector3f(0, p.treeTop - H * 0.5f, 0) - forward * (2.0f * (W + H)));
    camera->SetClearFlags(4);
    camera->SetNormalizedViewportRect(m_Areas[size_t(index)]);
    camera->SetAspect(std::min(p.treeAspectRatio, 1.0f));
    camera->SetOrthographicSize(std::max(W, H) * 0.5f);
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    camera->SetupRender(context, kRenderFlagSetRenderTarget);
    // Material i draws submesh i, so a null material is skipped without shifting the ones after
    // it.
    for (size_t i = 0; i < p.materials.size(); ++i)
    {
        Velka::Material* material = p.materials[i];
        if (material == nullptr)
            continue;
        Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (!IsPassRequireOptionsSatisfied(pass, *material))
                continue;
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, context, subShader))
                DrawUtil::DrawMesh(*channels, mesh->GetDrawInterface(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), int(i));
        }
    }
}
