/*
 * Drives an Oculus headset through a plug-in whose functions are looked up by name into one
 * file-wide table. The tracker's table pointer stays null until that plug-in is loaded and
 * pre-initialised, and most entry points test it before any call. The main thread numbers frames,
 * moves cameras and owns the eye textures, while the RenderThread methods make the begin, end-eye,
 * end and window calls. Control events are negative codes and frame starts are the frame number
 * itself. In a frame, PrepareStereo waits for the previous end-frame fence and updates tracking,
 * BeginFrame opens the frame, and EndFrame mirrors one eye and sets the next fence.
 */
#include "Runtime/VR/VRDeviceOculus.h"

#include <cmath>
#include <dlfcn.h>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRHooks.h"

// ResolveOVRPlugin pairs these names with its slots by index, so a name added, removed or moved
// here needs the same change there and in kOVREntryPointCount.
const char* const kOVREntryPointNames[kOVREntryPointCount] = {
    "ovrp_Initialize",
    "ovrp_Shutdown",
    "ovrp_PreInitialize",
    "ovrp_SetupDistortionWindow",
    "ovrp_DestroyDistortionWindow",
    "ovrp_RecreateEyeTexture",
    "ovrp_ReleaseEyeTexture",
    "ovrp_GetEyePose",
    "ovrp_GetEyeFrustum",
    "ovrp_GetEyeTextureSize",
    "ovrp_GetNativePointer",
    "ovrp_GetBufferCount",
    "ovrp_Update",
    "ovrp_BeginFrame",
    "ovrp_EndEye",
    "ovrp_EndFrame",
    "ovrp_GetString",
    "ovrp_GetFloat",
    "ovrp_SetFloat",
    "ovrp_SetCaps",
    "ovrp_GetCaps",
    "ovrp_RecenterPose",
    "ovrp_GetAdapterId",
};

namespace
{
// When set, replaces GetModuleProcAddress for every lookup, so a table can be filled without a
// real library.
OVRSymbolResolver s_OVRResolver = nullptr;
// Shared by the device and its tracker; calls through it are valid only once it has been resolved.
OVRPluginTable s_OVRTable;
// The "Hidden/BlitScaleCopy" material, made on first use; forgotten when
// the device stops.
int s_BlitScaleCopyMaterial = 0;
// The fence of the last EndFrame, waited for before the next frame's eyes.
uint32_t s_PendingEndFrameFence = 0;

constexpr int kHideAndDontSave = 61;
constexpr float kPi = 3.14159265358979f;

template<class F>
bool Resolve(void* module, const char* name, F& out)
{
    // A missing symbol still writes null to the output, so a slot never keeps a stale pointer.
    void* symbol = s_OVRResolver != nullptr ? s_OVRResolver(module, name) : GetModuleProcAddress(module, name);
    out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

// Handed to the plug-in as its log callback: levels 0 and 1 go to the log, any other level becomes
// a warning, and null text is dropped.
void PluginLog(int level, const char* text)
{
    if (text == nullptr)
        return;
    if (level == 0 || level == 1)
        LogString(text);
    else
        WarningString(text);
}

// Turns the renderer number into the code that the plug-in's initialize takes. Unlisted values
// give 0, including the -1 passed when there is no real device.
int GraphicsApiCode(int renderer)
{
    switch (renderer)
    {
    case 0:
    case 17: return 1;
    case 1: return 3;
    case 2: return 5;
    case 8:
    case 11: return 2;
    default: return 0;
    }
}

// One bad component out of the seven rejects the whole pose, since a NaN would spread into every
// transform computed from it.
bool PoseIsFinite(const OVRPose& p)
{
    const float values[] = {p.orientationX, p.orientationY, p.orientationZ, p.orientationW, p.positionX, p.positionY, p.positionZ};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Kept by instance ID rather than by pointer, so a material destroyed elsewhere is looked up as
// gone and made again. Returns null when the shader can't be found, and callers then skip their
// blit.
Velka::Material* BlitScaleCopyMaterial()
{
    if (Object* kept = Object::IDToPointer(s_BlitScaleCopyMaterial))
        return static_cast<Velka::Material*>(kept);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitScaleCopy") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Velka::Material* material = Velka::Material::CreateMaterial(shader, kHideAndDontSave);
    s_BlitScaleCopyMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

bool PlayingAndNotPaused()
{
    // With no pause hook installed, a playing world counts as not paused.
    const VRHooks& hooks = GetVRHooks();
    return IsWorldPlaying() && (hooks.playerPause == nullptr || hooks.playerPause() != 2);
}

// The real device's plug-in bracket around a run-time call on its thread.
template<class F>
void InPluginBracket(F call)
{
    // Without a real device the call still runs, only without the bracket around it.
    GfxDevice* real = GetRealGfxDevice();
    if (real != nullptr)
        real->BeforePluginEvent();
    call();
    if (real != nullptr)
        real->AfterPluginEvent();
}

Transform* TransformOf(Camera* camera)
{
    Velka::GameObject* owner = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    return owner != nullptr ? owner->QueryComponentTransform() : nullptr;
}
// Zero means no transform; the tracker then has no origin to compose the pose onto.
int TransformIDOf(Camera* camera)
{
    Transform* transform = TransformOf(camera);
    return transform != nullptr ? transform->GetInstanceID() : 0;
}
} // namespace

void SetOVRSymbolResolver(OVRSymbolResolver resolver) { s_OVRResolver = resolver; }

// Fills a cleared table and reports success only if every listed symbol and one of the two status
// functions were found. It carries on after a missing symbol so that one run logs all the missing
// names.
bool ResolveOVRPlugin(void* module, OVRPluginTable& table)
{
    table = OVRPluginTable();
    // Same order as kOVREntryPointNames. Two swapped entries would still resolve, but each
    // function would then be called through the other's signature.
    void** slots[kOVREntryPointCount] = {
        reinterpret_cast<void**>(&table.initialize),
        reinterpret_cast<void**>(&table.shutdown),
        reinterpret_cast<void**>(&table.preInitialize),
        reinterpret_cast<void**>(&table.setupDistortionWindow),
        reinterpret_cast<void**>(&table.destroyDistortionWindow),
        reinterpret_cast<void**>(&table.recreateEyeTexture),
        reinterpret_cast<void**>(&table.releaseEyeTexture),
        reinterpret_cast<void**>(&table.getEyePose),
        reinterpret_cast<void**>(&table.getEyeFrustum),
        reinterpret_cast<void**>(&table.getEyeTextureSize),
        reinterpret_cast<void**>(&table.getNativePointer),
        reinterpret_cast<void**>(&table.getBufferCount),
        reinterpret_cast<void**>(&table.update),
        reinterpret_cast<void**>(&table.beginFrame),
        reinterpret_cast<void**>(&table.endEye),
        reinterpret_cast<void**>(&table.endFrame),
        reinterpret_cast<void**>(&table.getString),
        reinterpret_cast<void**>(&table.getFloat),
        reinterpret_cast<void**>(&table.setFloat),
        reinterpret_cast<void**>(&table.setCaps),
        reinterpret_cast<void**>(&table.getCaps),
        reinterpret_cast<void**>(&table.recenterPose),
        reinterpret_cast<void**>(&table.getAdapterId),
    };
    bool complete = true;
    for (int i = 0; i < kOVREntryPointCount; ++i)
        if (!Resolve(module, kOVREntryPointNames[i], *slots[i]))
        {
            WarningString(Format("VR: Oculus could not be loaded: Failed to load symbol %s.", kOVREntryPointNames[i]).c_str());
            complete = false;
        }
    // Either status function will do. The newer one is tried first, and hasStatus2 records which
    // calling form StatusBit must use.
    if (Resolve(module, "ovrp_GetStatus2", table.getStatus2))
        table.hasStatus2 = true;
    else if (!Resolve(module, "ovrp_GetStatus", table.getStatus))
    {
        ErrorString("VR: Oculus could not be loaded: ovrp_GetStatus.");
        return false;
    }
    return complete;
}

bool LoadOVRPlugin(const char* pluginName, OVRPluginTable& table)
{
    const VRHooks& hooks = GetVRHooks();
    void* module = hooks.loadNativePlugin != nullptr ? hooks.loadNativePlugin(pluginName) : nullptr;
    if (module == nullptr)
        return false;
    return ResolveOVRPlugin(module, table);
}

namespace
{
// The two forms differ: getStatus2 takes the bit to ask about, while getStatus returns a mask to
// test. With a mask of 6, bit 2 reads as set and bit 1 as clear. An empty table answers false, so
// it counts as neither initialised nor present.
bool StatusBit(const OVRPluginTable& table, int bit)
{
    if (table.hasStatus2)
        return table.getStatus2 != nullptr && table.getStatus2(bit) != 0;
    return table.getStatus != nullptr && (table.getStatus() & bit) != 0;
}
} // namespace

bool OVRIsInitialized(const OVRPluginTable& table) { return StatusBit(table, kOVRStatusInitialized); }
bool OVRIsPresent(const OVRPluginTable& table) { return StatusBit(table, kOVRStatusPresent); }

// ---------------------------------------------------------------- tracker

void OculusTracker::Update(int frameIndex)
{
    if (table == nullptr)
        return;
    // The update must come before the pose reads, because it tells the plug-in which frame the
    // poses are for.
    table->update(frameIndex);
    OVRPose poses[2];
    for (int eye = 0; eye < 2; ++eye)
        poses[eye] = table->getEyePose(eye);
    // A pose with NaN or infinity is no pose: this frame keeps the last one.
    if (!PoseIsFinite(poses[0]) || !PoseIsFinite(poses[1]))
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        const OVRPose& p = poses[eye];
        // Mirrors the z axis to change handedness: a position of (0.1, 1.6, -0.5) becomes (0.1,
        // 1.6, 0.5). The rotation has to match, and under a z mirror that means negating x and y
        // of the quaternion while keeping z and w.
        nodePositions[eye] = Vector3f(p.positionX, p.positionY, -p.positionZ);
        nodeRotations[eye] = Quaternionf(-p.orientationX, -p.orientationY, p.orientationZ, p.orientationW);
    }
    const Vector3f center = (nodePositions[0] + nodePositions[1]) * 0.5f;
    const Quaternionf q0 = nodeRotations[0];
    Quaternionf q1 = nodeRotations[1];
    // q and -q are the same rotation. Without the flip, two nearly equal eye rotations of opposite
    // sign would average to almost zero, and the division below would blow up.
    if (Dot(q0, q1) < 0.0f)
        q1 = q1 * -1.0f;
    // Halfway blend, then back to unit length. Eyes turned 0 and 90 degrees about y give (0,
    // 0.354, 0, 0.854), of length 0.924, which normalises to (0, 0.383, 0, 0.924), or 45 degrees.
    Quaternionf q = q0 + (q1 - q0) * 0.5f;
    q = q / Magnitude(q);
    nodePositions[kVRNodeCenterEye] = nodePositions[kVRNodeHead] = center;
    nodeRotations[kVRNodeCenterEye] = nodeRotations[kVRNodeHead] = q;
}

// Undoes each eye's own rotation first, so the x difference is measured along the eyes' sideways
// axis whichever way the head faces. Unrotated eyes at x -0.032 and 0.032 give 0.064.
float OculusTracker::EyeSeparation() const
{
    const Vector3f p0 = RotateVectorByQuat(Conjugate(nodeRotations[0]), nodePositions[0]);
    const Vector3f p1 = RotateVectorByQuat(Conjugate(nodeRotations[1]), nodePositions[1]);
    return std::fabs(p1.x - p0.x);
}

// ---------------------------------------------------------------- device

VRDeviceOculus::VRDeviceOculus() : VRDeviceBase(VELKA_NEW(OculusTracker, kMemVR)) {}

VRDeviceOculus::~VRDeviceOculus()
{
    // Must run while the table pointer is still set: the render-thread handlers return early on a
    // null table, so the window and the plug-in would otherwise never be shut down.
    OnShutdown();
    s_BlitScaleCopyMaterial = 0;
    Tracker().table = nullptr;
}

const uint32_t* VRDeviceOculus::GetAdapterId() { return Tracker().table != nullptr ? s_OVRTable.getAdapterId() : nullptr; }

bool VRDeviceOculus::Initialize()
{
    if (!LoadOVRPlugin(GetPluginName().c_str(), s_OVRTable))
        return false;
    if (s_OVRTable.preInitialize() == 0)
        return false;
    // Set last, so a failed load or pre-initialisation leaves the pointer unset and the methods
    // that test it do nothing.
    Tracker().table = &s_OVRTable;
    return true;
}

// Looks at the first texture only, as the whole set is made and destroyed together.
bool VRDeviceOculus::EyeTexturesExist() const
{
    return !m_EyeTextures.empty() && m_EyeTextures[0] != nullptr && m_EyeTextures[0]->IsCreated();
}

// Includes the enabled flag, so a disabled device also reports no headset.
bool VRDeviceOculus::IsPresent()
{
    return m_Enabled && Tracker().table != nullptr && OVRIsInitialized(s_OVRTable) && OVRIsPresent(s_OVRTable);
}

// Codes handled by RenderThreadEvent: -1 initialises the plug-in, -2 shuts it down, -3 makes the
// window and -4 destroys it. Dropped when there is no graphics device.
void VRDeviceOculus::IssueControlEvent(int event)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().IssueVRDeviceEvent(event);
}

// Blocks until the device has worked through everything queued so far. Needed before the main
// thread relies on the result of a control event.
void VRDeviceOculus::WaitForDeviceThread()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

void VRDeviceOculus::BeginFrame()
{
    if (!IsActive() || !IsWorldPlaying() || !EyeTexturesExist())
        return;
    ++m_FrameIndex;
    // The frame number doubles as the event code, so it must stay non-negative to be told apart
    // from the control events.
    GetGfxDevice().IssueVRDeviceEvent(m_FrameIndex);
    VRDeviceBase::BeginFrame();
    m_FrameBegun = true;
}

void VRDeviceOculus::UpdateTracking()
{
    if (Tracker().table == nullptr || !OVRIsInitialized(s_OVRTable))
        return;
    if (!IsActive())
    {
        // Only remembered here; the reload waits until the device is active again.
        if (!IsPresent())
            m_HeadsetLost = true;
        return;
    }
    if (m_HeadsetLost)
    {
        // The headset is back: the device is made again at the next frame start.
        m_HeadsetLost = false;
        Reload();
    }
    if (!PlayingAndNotPaused())
        return;
    // Tracking may run before BeginFrame has advanced the counter. With m_FrameIndex at 41 and no
    // frame open, the poses are asked for frame 42, the number BeginFrame will use next.
    const int index = m_FrameBegun ? m_FrameIndex : m_FrameIndex + 1;
    UpdateFrustum();
    ApplyTracking(index);
}

void VRDeviceOculus::EndEyeRender(int eye)
{
    if (IsActive() && IsWorldPlaying())
        GetGfxDevice().IssueVRDeviceEndEye(eye);
}

void VRDeviceOculus::EndFrame()
{
    if (!m_FrameBegun || !IsActive() || !IsWorldPlaying())
        return;
    if (m_ShowDeviceView && m_BufferCount > 0)
        if (Velka::Material* material = BlitScaleCopyMaterial())
        {
            const Corvex::FastPropertyName mainTex("_MainTex");
            // The left eye's buffers fill the first m_BufferCount slots, so this is the left eye's
            // texture for the current frame.
            RenderTexture* texture = m_EyeTextures[size_t(m_FrameIndex % m_BufferCount)];
            int width = 0, height = 0;
            if (const auto screenSize = GetCameraHooks().getScreenSize)
                screenSize(&width, &height);
            if (texture != nullptr && width > 0 && height > 0)
            {
                const Vector2f savedScale = material->GetTextureScale(mainTex);
                const Vector2f savedOffset = material->GetTextureOffset(mainTex);
                // Screen aspect over texture aspect, used to crop the eye image instead of
                // stretching it. A 1920x1080 screen and a square texture give c = 1.78, so the
                // middle 0.5625 of the height is shown from offset 0.219. With c = 0.5 the middle
                // half of the width is shown from offset 0.25.
                const float c = (float(width) / float(height)) / (float(texture->GetWidth()) / float(texture->GetHeight()));
                if (c < 1.0f)
                {
                    material->SetTextureScale(mainTex, Vector2f(c, 1));
                    material->SetTextureOffset(mainTex, Vector2f((1 - c) / 2, 0));
                }
                else
                {
                    material->SetTextureScale(mainTex, Vector2f(1, 1 / c));
                    material->SetTextureOffset(mainTex, Vector2f(0, (1 - 1 / c) / 2));
                }
                BlitWithMaterial(texture, nullptr, material, -1, true, -1);
                // ApplyMirrorMode uses the same material and expects the whole texture, so the
                // crop must not stay behind.
                material->SetTextureScale(mainTex, savedScale);
                material->SetTextureOffset(mainTex, savedOffset);
            }
        }
    GfxDevice& device = GetGfxDevice();
    device.IssueVRDeviceEndFrame(m_FrameIndex);
    m_FrameBegun = false;
    // Inserted after the end-frame event so that waiting on it covers that event too.
    s_PendingEndFrameFence = device.InsertCPUFence();
}

void VRDeviceOculus::OnGraphicsInitialized()
{
    // This player renders with OpenGL only: no adapter to compare, and the
    // screen settings stay the player's.
}

void VRDeviceOculus::OnShutdown()
{
    DestroyEyeTextures();
    if (IsGfxDeviceCreated() && Tracker().table != nullptr && OVRIsInitialized(s_OVRTable))
    {
        // The window goes before the plug-in, because the -4 handler does nothing once the plug-in
        // is no longer initialised.
        IssueControlEvent(-4);
        IssueControlEvent(-2);
        // The destructor clears the table pointer right after this returns, so both events must
        // have been handled by then.
        WaitForDeviceThread();
    }
}

void VRDeviceOculus::RenderThreadEvent(int event)
{
    if (Tracker().table == nullptr)
        return;
    const OVRPluginTable& t = s_OVRTable;
    if (event >= 0)
    {
        // Lets RenderThreadEndFrame through; an end that arrives before any begin is ignored.
        m_RenderFrameBegun = true;
        InPluginBracket([&] { t.beginFrame(event); });
        return;
    }
    switch (event)
    {
    case -1:
    {
        // Makes the event harmless to repeat, as OnSceneStart sends it on every start.
        if (OVRIsInitialized(t))
            return;
        GfxDevice* real = GetRealGfxDevice();
        const int api = GraphicsApiCode(real != nullptr ? int(real->GetRenderer()) : -1);
        bool initialized = false;
        InPluginBracket([&] { initialized = t.initialize(api, &PluginLog) != 0; });
        if (!initialized)
        {
            WarningString("Bad config or LibOVR not found. VR disabled.");
            SetEnabled(false);
            return;
        }
        // Passes on a render scale chosen before the plug-in was running; OnRenderScaleChanged
        // writes the same setting later.
        t.setFloat(12, m_RenderScale);
        // Starts from the plug-in's current caps: API code 1 clears them all, 3 and 5 add bit 0x4,
        // and other codes leave them as they are.
        int caps = t.getCaps();
        if (api == 1)
            caps = 0;
        else if (api == 3 || api == 5)
            caps |= 0x4;
        if (t.setCaps(caps) != 0)
        {
            t.update(-1);
            if (real != nullptr)
                real->SetMaxBufferedFrames(0);
        }
        else
        {
            WarningString("Could not set Oculus caps. VR disabled.");
            SetEnabled(false);
        }
        break;
    }
    case -2:
        InPluginBracket([&] {
            if (OVRIsInitialized(t))
                t.shutdown();
        });
        break;
    case -3:
        InPluginBracket([&] {
            // The flag stores the call's result, so a repeated event makes no second window, while
            // a failed attempt is tried again on the next event.
            if (!m_WindowCreated && OVRIsInitialized(t))
                m_WindowCreated = t.setupDistortionWindow() != 0;
        });
        break;
    case -4:
        InPluginBracket([&] {
            if (m_WindowCreated && OVRIsInitialized(t))
            {
                t.destroyDistortionWindow();
                m_WindowCreated = false;
            }
        });
        break;
    default: break;
    }
}

void VRDeviceOculus::RenderThreadEndEye(int eye)
{
    if (Tracker().table != nullptr)
        InPluginBracket([&] { s_OVRTable.endEye(eye); });
}

void VRDeviceOculus::RenderThreadEndFrame(int frame)
{
    if (Tracker().table == nullptr || !EyeTexturesExist() || !m_RenderFrameBegun)
        return;
    InPluginBracket([&] { s_OVRTable.endFrame(frame); });
}

void VRDeviceOculus::SetActiveEye(int eye)
{
    if (m_Camera == nullptr || m_BufferCount <= 0)
        return;
    // Textures are laid out eye by eye: with 2 buffers, frame 5 and eye 1 the index is 5 % 2 + 1 *
    // 2 = 3.
    m_Camera->SetTargetTexture(GetEyeTexture(m_FrameIndex % m_BufferCount + eye * m_BufferCount));
}

// Called with a surface about to get its native texture. Matching texture IDs finds the slot it
// belongs to, and a surface that is not one of the eye textures returns false.
bool VRDeviceOculus::CreateNativeEyeTexture(void* deviceHandle, RenderSurfaceBase* surface, void*, void** outTexture)
{
    if (Tracker().table == nullptr || surface == nullptr || m_BufferCount <= 0)
        return false;
    m_NativeSurfaces.resize(m_EyeTextures.size(), nullptr);
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        RenderTexture* texture = m_EyeTextures[i];
        if (texture == nullptr || texture->GetTextureID() != surface->textureID)
            continue;
        m_NativeSurfaces[i] = surface;
        // Reverses the slot layout: slot 3 with 2 buffers is eye 1, buffer 1.
        const int eye = int(i) / m_BufferCount, buffer = int(i) % m_BufferCount;
        return s_OVRTable.recreateEyeTexture(eye, buffer, deviceHandle, surface->width, surface->height, surface->samples,
                                             (surface->createFlags & kSurfaceCreateSRGB) != 0 ? 1 : 0, outTexture) != 0;
    }
    return false;
}

bool VRDeviceOculus::ReleaseNativeEyeTexture(void*, RenderSurfaceBase* surface)
{
    if (Tracker().table == nullptr || m_BufferCount <= 0)
        return false;
    for (size_t i = 0; i < m_NativeSurfaces.size(); ++i)
        if (m_NativeSurfaces[i] == surface && s_OVRTable.releaseEyeTexture(int(i) / m_BufferCount, int(i) % m_BufferCount) != 0)
            m_NativeSurfaces[i] = nullptr;
    return false;
}

void VRDeviceOculus::GetEyeParameters(StereoEyeParameters& out, int eye)
{
    // Without a camera the transform ID is 0 and the clip planes fall back to 0.3 and 1000. Both
    // eyes share the field of view and aspect that UpdateFrustum read from eye 0.
    out.worldToEye = Tracker().GetNodeViewMatrix(eye, TransformIDOf(m_Camera));
    const float zNear = m_Camera != nullptr ? m_Camera->GetNear() : 0.3f;
    const float zFar = m_Camera != nullptr ? m_Camera->GetFar() : 1000.0f;
    out.projection.SetPerspective(m_FieldOfView, m_Aspect, zNear, zFar);
    // The view matrix maps world to eye, so the eye's world position is read from its inverse.
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(out.worldToEye, inverse);
    out.position = inverse.GetPosition();
    out.fieldOfView = m_FieldOfView;
    out.aspect = m_Aspect;
}

// Gives one view for both eyes: the centre eye moved back by half the separation over the tangent
// of half the field of view. A separation of 0.064 at 90 degrees moves it 0.032.
void VRDeviceOculus::GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    view = Tracker().GetNodeViewMatrix(kVRNodeCenterEye, TransformIDOf(m_Camera));
    separation = Tracker().EyeSeparation();
    const float a = (separation * 0.5f) / std::tan(m_FieldOfView * 0.5f / 360.0f * 2.0f * kPi);
    // View space looks down negative z, so subtracting moves the camera backwards. Adding the same
    // amount to near and far below keeps both clip planes where they were in the world.
    view.Get(2, 3) -= a;
    const float zNear = m_Camera != nullptr ? m_Camera->GetNear() : 0.3f;
    const float zFar = m_Camera != nullptr ? m_Camera->GetFar() : 1000.0f;
    projection.SetPerspective(m_FieldOfView, m_Aspect, zNear + a, zFar + a);
}

VelkaStr VRDeviceOculus::GetModel()
{
    if (!IsPresent())
        return VelkaStr();
    const char* product = s_OVRTable.getString(1);
    return product != nullptr ? VelkaStr(product) : VelkaStr();
}

void VRDeviceOculus::PrepareStereo()
{
    if (!IsActive())
        return;
    // Holds the new frame until the device has passed the last EndFrame. The fence is then
    // cleared, so it is waited for once.
    if (s_PendingEndFrameFence != 0 && IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(s_PendingEndFrameFence);
    s_PendingEndFrameFence = 0;
    UpdateTracking();
}

// For a camera in mirror mode, copies the left eye's current buffer over the right eye's, so both
// eyes show the same image.
void VRDeviceOculus::ApplyMirrorMode()
{
    if (m_Camera == nullptr || !m_Camera->GetStereoMirrorMode() || m_BufferCount <= 0)
        return;
    Velka::Material* material = BlitScaleCopyMaterial();
    if (material == nullptr)
        return;
    const int left = m_FrameIndex % m_BufferCount;
    BlitWithMaterial(GetEyeTexture(left), GetEyeTexture(left + m_BufferCount), material, -1, true, -1);
}

void VRDeviceOculus::OnEnabledChanged()
{
    // Turning on reloads a device whose plug-in is not running. If it runs but no headset is
    // there, the flag goes straight back to false, written directly so that this handler is not
    // entered again.
    if (m_Enabled)
    {
        if (Tracker().table == nullptr || !OVRIsInitialized(s_OVRTable))
            Reload();
        else if (!IsPresent())
            m_Enabled = false;
    }
    VRDeviceBase::OnEnabledChanged();
}

void VRDeviceOculus::OnRenderScaleChanged()
{
    if (!IsActive())
        return;
    s_OVRTable.setFloat(13, 1.0f);
    // Keeps the scale within 0.01 to 4: 0 becomes 0.01 and 10 becomes 4.
    s_OVRTable.setFloat(12, std::min(std::max(m_RenderScale, 0.01f), 4.0f));
    // The plug-in decides the texture size, so a new scale needs new textures. The old ones must
    // go first, because CreateEyeTextures returns at once while they exist.
    DestroyEyeTextures();
    CreateEyeTextures();
}

void VRDeviceOculus::OnSceneStart()
{
    if (!IsWorldPlaying() || !PlayingAndNotPaused())
        Reload();
    VRDeviceBase::OnSceneStart();
    // Initialise before making the window, since the -3 handler needs a running plug-in. The wait
    // matters because IsPresent below reads the status those events change.
    IssueControlEvent(-1);
    IssueControlEvent(-3);
    WaitForDeviceThread();
    if (IsPresent())
    {
        CreateEyeTextures();
        UpdateFrustum();
    }
    else
    {
        m_Enabled = false;
        // Said once per device, not at every scene start.
        if (!m_NoHeadsetSaid)
        {
            m_NoHeadsetSaid = true;
            printf_console("[VRDevice] No headset present; rendering without VR.\n");
        }
    }
}

void VRDeviceOculus::OnSceneStop()
{
    RestoreTrackedTransforms();
    DestroyEyeTextures();
    IssueControlEvent(-4);
    IssueControlEvent(-2);
    // Forgotten so that the next use looks the shader up and makes the material again.
    s_BlitScaleCopyMaterial = 0;
}

// Pausing destroys the window and resuming makes it again; the plug-in itself stays initialised.
// An invalid graphics device is only logged, and the event is still sent.
void VRDeviceOculus::OnPauseChanged(bool paused)
{
    if (!paused && IsGfxDeviceCreated() && !GetGfxDevice().HandleInvalidState())
        printf_console("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)\n");
    IssueControlEvent(paused ? -4 : -3);
}

void* VRDeviceOculus::GetNativePtr() { return m_Enabled && IsPresent() ? s_OVRTable.getNativePointer() : nullptr; }

// Transform ID 0 means no origin is applied, so the pose is relative to the tracking space.
void VRDeviceOculus::GetLocalPosition(Vector3f& out, int node) { out = Tracker().GetNodePosition(node, 0); }
void VRDeviceOculus::GetLocalRotation(Quaternionf& out, int node) { out = Tracker().GetNodeRotation(node, 0); }

void VRDeviceOculus::Recenter()
{
    if (Tracker().table != nullptr && OVRIsInitialized(s_OVRTable))
        s_OVRTable.recenterPose();
}

// Needs an initialised plug-in, which both callers check. The angles arrive in radians: a vertical
// 1.5708 becomes 90 degrees. The aspect is a ratio of half-angle tangents, not of angles, because
// image size grows with the tangent.
void VRDeviceOculus::UpdateFrustum()
{
    const OVRFrustum f = s_OVRTable.getEyeFrustum(0);
    m_FieldOfView = f.verticalFov * 0.5f / kPi * 360.0f;
    m_Aspect = std::tan(f.horizontalFov * 0.5f) / std::tan(f.verticalFov * 0.5f);
}

void VRDeviceOculus::CreateEyeTextures()
{
    if (EyeTexturesExist())
        return;
    RenderTexture* previous = RenderTexture::GetActive();
    m_BufferCount = s_OVRTable.getBufferCount();
    if (m_BufferCount < 0)
        m_BufferCount = 0;
    // One texture per eye and buffer, left eye first. A count of 0 leaves the list empty, so the
    // loop below never divides by it.
    m_EyeTextures.resize(size_t(2 * m_BufferCount), nullptr);
    const bool linear = GetActiveColorSpace() == 1;
    int caps = s_OVRTable.getCaps();
    // Bit 0x1 follows the colour space, so it is set for linear and cleared otherwise, in step
    // with the textures' sRGB flag below.
    caps = linear ? caps | 0x1 : caps & ~0x1;
    caps &= ~0x200;
    if (s_OVRTable.setCaps(caps) == 0)
    {
        WarningString("Could not set Oculus caps. VR disabled.");
        SetEnabled(false);
        return;
    }
    int samples = 1;
    // A quality setting of 0 for antialiasing becomes 1 sample.
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        samples = std::max(quality->GetCurrent().antiAliasing, 1);
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        const OVRSize size = s_OVRTable.getEyeTextureSize(int(i) / m_BufferCount);
        if (m_EyeTextures[i] != nullptr)
            DestroySingleObject(m_EyeTextures[i]);
        auto* texture = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        // Stored before Create, because CreateNativeEyeTexture finds the slot by searching this
        // list for the texture's ID.
        m_EyeTextures[i] = texture;
        if (texture == nullptr)
            continue;
        texture->Reset();
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        texture->SetHideFlags(kHideAndDontSave);
        texture->SetWidth(size.width);
        texture->SetHeight(size.height);
        texture->SetColorFormat(RenderTextureFormat(7));
        texture->SetDepthFormat(DepthBufferFormat(2));
        texture->SetSRGBReadWrite(linear);
        texture->SetAntiAliasing(samples);
        texture->SetVR(true);
        texture->Create();
        WaitForDeviceThread();
        // Cleared so that no undefined contents can be shown before the first eye is drawn. This
        // changes the active target, which is why the previous one is put back after the loop.
        RenderTexture::SetActive(texture);
        const float black[4] = {0, 0, 0, 0};
        GetGfxDevice().Clear(kGfxClearAll, black, 1.0f, 0);
        GetSceneManager().DontDestroyOnLoad(texture);
    }
    RenderTexture::SetActive(previous);
}

void VRDeviceOculus::DestroyEyeTextures()
{
    for (RenderTexture*& texture : m_EyeTextures)
        if (texture != nullptr)
        {
            DestroySingleObject(texture);
            texture = nullptr;
        }
    // Emptying the list makes EyeTexturesExist answer false, so frames stop until the textures are
    // made again.
    m_EyeTextures.clear();
    m_NativeSurfaces.clear();
}
