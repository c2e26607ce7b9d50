/*
 * Fades and draws lens flares per camera, and keeps each registered component's record up to date.
 * A LensFlare obtains a record index from the manager and rewrites that record when its transform
 * or one of its refreshing setters changes it. When a camera with an enabled layer reaches its
 * post-layer step, RenderFlares first moves that camera's fades through UpdateVisibility, then
 * draws the records whose fade is above 0. The record list and each camera's list of fades share
 * the same indices, so they must grow together.
 */
#include "Runtime/Camera/Effects/LensFlare.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LensFlare, &LensFlare::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

namespace lensflare
{
FlareManager* s_Manager = nullptr;
void DestroyManager(void*) { FlareManager::Destroy(); }
InitAndCleanupRegistration s_ManagerCleanup(ProcessStatic::LensFlareManager, nullptr, &DestroyManager);
} // namespace lensflare

FlareManager::FlareManager()
{
    // The shader is looked up only here. If it or the material is missing, the ID stays 0 and
    // RenderFlares returns early for this manager's whole life.
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(VelkaStr("Hidden/Internal-Flare")) : nullptr;
    Velka::Material* material = shader != nullptr ? Velka::Material::CreateMaterial(shader, 61) : nullptr;
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
}

FlareManager::~FlareManager()
{
    // Going through the ID means a material that was already destroyed resolves to null and is not
    // destroyed twice.
    if (Velka::Material* material = GetMaterial())
        DestroySingleObject(material);
}

Velka::Material* FlareManager::GetMaterial() const
{
    return m_MaterialID != 0 ? static_cast<Velka::Material*>(PPtr<Velka::Material>(m_MaterialID)) : nullptr;
}

FlareManager& FlareManager::Get()
{
    // After Destroy, the next call makes a new, empty manager; indices from the old one do not
    // carry over.
    if (lensflare::s_Manager == nullptr)
        lensflare::s_Manager = VELKA_NEW(FlareManager, kMemRenderer)();
    return *lensflare::s_Manager;
}

void FlareManager::Destroy()
{
    VELKA_DELETE(lensflare::s_Manager, kMemRenderer);
    lensflare::s_Manager = nullptr;
}

int FlareManager::AddFlare()
{
    // Slots are reused and not erased, so the indices held by other components stay valid. With 0
    // to 2 in use, deleting 1 makes the next call return 1.
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            // Without this the new flare would start with the fade of the slot's previous owner.
            for (auto& entry : m_Cameras)
                entry.second[i] = 0.0f;
            return int(i);
        }
    m_Flares.emplace_back();
    // Keeps one fade per record in each camera's list.
    for (auto& entry : m_Cameras)
        entry.second.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, int flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                               float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers)
{
    // Overwrites every field except used, which AddFlare and DeleteFlare control.
    FlareRecord& r = m_Flares[size_t(handle)];
    r.color = color;
    r.position = position;
    r.flare = flare;
    r.directional = directional;
    r.brightness = brightness;
    r.fadeSpeed = fadeSpeed;
    r.layerBit = layerBit;
    r.ignoreLayers = ignoreLayers;
}

void FlareManager::AddCamera(Camera* camera) { m_Cameras[camera].assign(m_Flares.size(), 0.0f); }

void FlareManager::RemoveCamera(Camera* camera)
{
    auto it = m_Cameras.find(camera);
    if (it != m_Cameras.end())
        m_Cameras.erase(it);
}

void FlareManager::UpdateVisibility()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    // Only the current camera's fades move, and only if it is registered; other cameras keep
    // theirs until their own turn.
    auto it = m_Cameras.find(camera);
    if (it == m_Cameras.end())
        return;
    std::vector<float>& visibility = it->second;
    // Without a time manager nothing plays: the fade then steps by 1.
    const TimeManager* time = GetTimeManagerPtr();
    // While playing, a fade speed of 3 and a delta of 0.02 raise the value by 0.06 per update.
    // When not playing, the step is 3, so a flare appears or vanishes at once.
    const float dt = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f eye = camera->GetPosition();
    const IRaycast* raycast = GetRaycastInterface();
    for (size_t i = 0; i < m_Flares.size() && i < visibility.size(); ++i)
    {
        const FlareRecord& r = m_Flares[i];
        if (!r.used)
            continue;
        const float speed = r.fadeSpeed * dt;
        bool candidate;
        if (r.directional)
        {
            // A directional record has no place in the world, so a point one unit from the eye
            // along its direction is tested, without a far-plane check.
            const Vector3f v = camera->WorldToViewportPoint(eye + r.position);
            candidate = v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
        }
        else
        {
            const Vector3f v = camera->WorldToViewportPoint(r.position);
            candidate = v.z < camera->GetFar() && v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
        }
        float target = 0.0f;
        if (candidate)
        {
            target = 1.0f;
            // Without a raycast interface nothing can hide a flare, and the screen test alone
            // decides.
            if (raycast != nullptr)
            {
                Vector3f direction;
                float length;
                if (r.directional)
                {
                    // The record holds the way the light shines, so the ray runs the opposite way,
                    // towards the source. Anything farther than 10000 units does not block it.
                    direction = -r.position;
                    length = 10000.0f;
                }
                else
                {
                    const Vector3f d = r.position - eye;
                    length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    // A flare exactly at the eye would divide by zero; any unit direction serves
                    // for a ray of length 0.
                    direction = length > 0.0f ? d / length : Vector3f(0, 0, 1);
                }
                RaycastHit hit;
                // The mask is inverted because the record lists layers that do not block. The
                // default of 6 has bits 1 and 2 set, so objects on layers 1 and 2 let the flare
                // through.
                if (raycast->Raycast(Ray(eye, direction), length, ~r.ignoreLayers, 0, hit))
                    target = 0.0f;
            }
        }
        float& value = visibility[i];
        // A fade speed that is not a number must not poison the value for good.
        if (!std::isfinite(value))
            value = 0.0f;
        // Fading out runs at half the speed of fading in: steps of 0.06 up become 0.03 down. The
        // clamps keep the value within 0 to 1.
        if (target > value)
            value = std::isnan(speed) ? value : std::min(value + speed, 1.0f);
        else if (target < value)
            value = std::isnan(speed) ? value : std::max(value - speed * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    Velka::Material* material = GetMaterial();
    // These checks come before UpdateVisibility and the matrix changes, so an early return moves
    // no fade and leaves nothing to restore.
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr)
        return;
    // Directional flares are placed this far from the eye, beyond the near distance: a near plane
    // of 0.3 gives 0.6. Quad size scales with depth, so the choice does not alter the size on
    // screen.
    const float d = 2.0f * camera->GetNear();
    UpdateVisibility();

    GfxDevice& device = GetGfxDevice();
    // Copies, not references, because the device's matrices change before these are put back.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The points are taken to view space on the CPU below; leaving the camera's view matrix set
    // would apply it twice.
    device.SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f& m = camera->GetWorldToCameraMatrix();

    auto it = m_Cameras.find(camera);
    if (it != m_Cameras.end())
    {
        const std::vector<float>& visibility = it->second;
        Shader* shader = material->GetShader();
        Corvex::ShaderPassContext& context = GetDefaultPassContext();
        const Texture* lastTexture = nullptr;
        const ChannelAssigns* channels = nullptr;
        for (size_t i = 0; i < m_Flares.size() && i < visibility.size(); ++i)
        {
            const FlareRecord& r = m_Flares[i];
            // Written as a negated comparison so that a value that is not a number is skipped too.
            if (!r.used || !(visibility[i] > 0.0f))
                continue;
            // Resolved from the ID at each draw, so a flare asset that no longer exists is skipped
            // instead of leaving a dangling pointer.
            Flare* flare = PPtr<Flare>(r.flare);
            Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->GetTexture()) : nullptr;
            if (texture == nullptr)
                continue;
            // A direction must ignore the camera's position, hence the vector transform, and is
            // negated to point at the source. With d = 1, light shining along (0, -1, 0) puts the
            // flare at (0, 1, 0) before the transform.
            const Vector3f point = r.directional ? m.MultiplyVector3(Vector3f(-r.position.x * d, -r.position.y * d, -r.position.z * d))
                                                 : m.MultiplyPoint3(r.position);
            // Neighbouring records with the same texture share one pass setup. The texture is set
            // before SetPassSlow so that the pass picks it up; if the setup returns null, those
            // flares are not drawn.
            if (texture != lastTexture)
            {
                context.properties.SetTexture(Corvex::FastPropertyName("_FlareTexture"), &texture->GetShaderTexture());
                channels = material->SetPassSlow(0, context, shader->GetActiveSubShaderIndex(), true);
                lastTexture = texture;
            }
            // The fade scales the brightness, so it dims elements and also shrinks those with
            // m_Zoom set.
            if (channels != nullptr)
                flare->Render(point, r.brightness * visibility[i], r.color, *channels);
        }
    }
    // Reached even when the camera has no entry in the table, since the view matrix was replaced
    // before that lookup.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void RenderCameraPostLayers(Camera& camera)
{
    Velka::GameObject* go = camera.GetGameObjectPtr();
    auto* layer = go != nullptr ? static_cast<FlareLayer*>(go->QueryComponentImplementation(CLASS_ID(FlareLayer))) : nullptr;
    // The argument only decides whether flares are drawn. RenderFlares works on the render
    // manager's current camera, so the caller must have made this camera current.
    if (layer != nullptr && layer->GetEnabled())
        FlareManager::Get().RenderFlares();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

// ---------------------------------------------------------------- LensFlare

LensFlare::LensFlare(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    // m_Handle is not stored: it is an index into the running manager and means nothing after a
    // load.
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    CameraColorField color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    CameraBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
    // Pads after the single flag so that whatever follows starts aligned.
    transfer.Align();
}

void LensFlare::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(LensFlare), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

void LensFlare::TransformChangedMessage(Object* receiver, int, MessageData&) { static_cast<LensFlare*>(receiver)->RefreshIfRegistered(); }

void LensFlare::Reset()
{
    // m_Flare and m_Handle are left alone, so a registered component keeps its record.
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int(mode) & 1) == 0)
        RefreshIfRegistered();
}

void LensFlare::AddToManager()
{
    // The index must be stored first, because UpdateFlare writes to the record it names.
    m_Handle = FlareManager::Get().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    // The slot may soon belong to another flare; -1 stops later setters and messages from writing
    // to it. Unlike a halo's handle, 0 is a valid index here.
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    Velka::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    Vector3f position(0, 0, 0);
    // Directional flares store the transform's forward axis in world space, others its position.
    // Without a transform the vector stays zero.
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    Flare* flare = m_Flare;
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    // A flare reference that does not resolve is recorded as 0, and RenderFlares then skips the
    // record.
    FlareManager::Get().UpdateFlare(m_Handle, flare != nullptr ? flare->GetInstanceID() : 0, position, m_Directional, m_Brightness, m_Color,
                                    m_FadeSpeed, layerBit, m_IgnoreLayers);
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    RefreshIfRegistered();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    RefreshIfRegistered();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RefreshIfRegistered();
}

// Passes through SetFlareID, so both setters store and refresh in the same way; null clears the
// reference.
void LensFlare::SetFlare(Flare* flare) { SetFlareID(flare != nullptr ? flare->GetInstanceID() : 0); }

void LensFlare::SetFlareID(int instanceID)
{
    m_Flare = PPtr<Flare>(instanceID);
    RefreshIfRegistered();
}
