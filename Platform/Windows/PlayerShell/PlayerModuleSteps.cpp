// The wiring steps that are no table rows: the modules this player holds,
// the loop slots of the modules below the shell that have no hook for them,
// the realtime GI manager, and the audio sources' links to native plug-ins
// and to the physics module.
#include "Platform/Windows/PlayerShell/PlayerWiringInternal.h"

#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Navigation/Module/NavigationModule.h"
#include "Runtime/Network/Cloud/CloudModule.h"
#include "Runtime/Network/Cloud/CloudWebServicesManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"
#include "Runtime/Network/Qorn/Module/QornModule.h"
#include "Runtime/Network/WebRequest/WebRequestModule.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsModule.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/VR/VRModule.h"

#include <vector>

namespace playerwiring
{
// The second-screen bridge, animation clips, particle systems, terrain data
// and its collider, navigation, audio, 3D and 2D physics, VR and fonts are part of this player;
// stored before the scripting runtime's start-up first loads the modules.
void RegisterPlayerModules()
{
    if (GetModuleRegistrationFunction(kModuleNScreen) == nullptr)
        SetModuleRegistrationFunction(kModuleNScreen, &RegisterModule_NScreen);
    if (GetModuleRegistrationFunction(kModuleAudio) == nullptr)
        SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    if (GetModuleRegistrationFunction(kModuleAnimation) == nullptr)
        SetModuleRegistrationFunction(kModuleAnimation, &RegisterModule_Animation);
    if (GetModuleRegistrationFunction(kModuleParticleSystem) == nullptr)
        SetModuleRegistrationFunction(kModuleParticleSystem, &RegisterModule_ParticleSystem);
    if (GetModuleRegistrationFunction(kModuleParticlesLegacy) == nullptr)
        SetModuleRegistrationFunction(kModuleParticlesLegacy, &RegisterModule_ParticlesLegacy);
    if (GetModuleRegistrationFunction(kModuleTerrain) == nullptr)
        SetModuleRegistrationFunction(kModuleTerrain, &RegisterModule_Terrain);
    if (GetModuleRegistrationFunction(kModuleTerrainPhysics) == nullptr)
        SetModuleRegistrationFunction(kModuleTerrainPhysics, &RegisterModule_TerrainPhysics);
    if (GetModuleRegistrationFunction(kModuleAI) == nullptr)
        SetModuleRegistrationFunction(kModuleAI, &RegisterModule_AI);
    if (GetModuleRegistrationFunction(kModulePhysics) == nullptr)
        SetModuleRegistrationFunction(kModulePhysics, &RegisterModule_Physics);
    if (GetModuleRegistrationFunction(kModulePhysics2D) == nullptr)
        SetModuleRegistrationFunction(kModulePhysics2D, &RegisterModule_Physics2D);
    if (GetModuleRegistrationFunction(kModuleVR) == nullptr)
        SetModuleRegistrationFunction(kModuleVR, &RegisterModule_VR);
    if (GetModuleRegistrationFunction(kModuleTextRendering) == nullptr)
        SetModuleRegistrationFunction(kModuleTextRendering, &RegisterModule_TextRendering);
    if (GetModuleRegistrationFunction(kModuleUI) == nullptr)
        SetModuleRegistrationFunction(kModuleUI, &RegisterModule_UI);
    if (GetModuleRegistrationFunction(kModuleIMGUI) == nullptr)
        SetModuleRegistrationFunction(kModuleIMGUI, &RegisterModule_IMGUI);
    if (GetModuleRegistrationFunction(kModuleVelkaWebRequest) == nullptr)
        SetModuleRegistrationFunction(kModuleVelkaWebRequest, &RegisterModule_VelkaWebRequest);
    if (GetModuleRegistrationFunction(kModuleQorn) == nullptr)
        SetModuleRegistrationFunction(kModuleQorn, &RegisterModule_Qorn);
    // The cloud services: the ads and analytics settings and the service
    // handlers, ticked in their loop slot.
    if (GetModuleRegistrationFunction(kModuleVelkaAds) == nullptr)
        SetModuleRegistrationFunction(kModuleVelkaAds, &RegisterModule_VelkaAds);
    if (GetModuleRegistrationFunction(kModuleCloudWebServices) == nullptr)
        SetModuleRegistrationFunction(kModuleCloudWebServices, &RegisterModule_CloudWebServices);
    if (GetModuleRegistrationFunction(kModuleVelkaAnalytics) == nullptr)
        SetModuleRegistrationFunction(kModuleVelkaAnalytics, &RegisterModule_VelkaAnalytics);
    SetCloudLoopSlotWriter([](void (*callback)()) { PlayerLoopSlotCallback(PlayerLoopSlot::CloudServicesUpdate) = callback; });
}

namespace
{
// The physics modules' loop functions sit below the shell, so the shell
// writes their slots.
constexpr struct
{
    PlayerLoopSlot slot;
    PlayerLoopCallback callback;
} kPhysicsLoopSlots[] = {
    {PlayerLoopSlot::PhysicsFixedUpdate, &PhysicsManager::FixedUpdate},
    {PlayerLoopSlot::PhysicsInterpolate, &PhysicsManager::Interpolate},
    {PlayerLoopSlot::PhysicsCloth, &PhysicsManager::UpdateCloth},
    {PlayerLoopSlot::PhysicsResetInterpolatedPoses, &PhysicsManager::ResetInterpolatedPoses},
    // 2D physics: its fixed step right after the 3D one and its poses after
    // the fixed steps; both go through the 2D world's manager.
    {PlayerLoopSlot::Physics2DFixedUpdate, &Physics2DFixedUpdateHook},
    {PlayerLoopSlot::Physics2DPostStep, &Physics2DPostStepHook},
    // The particle systems' frame driver sits below the shell too: their
    // updates start before LateUpdate and are merged after it.
    {PlayerLoopSlot::ParticleSystemBeginUpdate, &ParticleSystem::BeginUpdateAll},
    {PlayerLoopSlot::ParticleSystemEndUpdate, &ParticleSystem::EndUpdateAll},
    // The legacy emitters, after the audio update.
    {PlayerLoopSlot::LegacyParticlesUpdate, &UpdateAllParticleEmitters},
    // Tree wind, before the scripts' Update.
    {PlayerLoopSlot::WindZonesUpdate, &SpeedTreeWindManagerFrameUpdate},
};
} // namespace

void InstallPhysicsLoopSlots()
{
    for (const auto& entry : kPhysicsLoopSlots)
        PlayerLoopSlotCallback(entry.slot) = entry.callback;
}
void UninstallPhysicsLoopSlots()
{
    for (const auto& entry : kPhysicsLoopSlots)
        if (PlayerLoopSlotCallback(entry.slot) == entry.callback)
            PlayerLoopSlotCallback(entry.slot) = nullptr;
}

namespace
{
// Audio sources sit below the physics module: a rigidbody on a source's own
// object gives its velocity through IPhysics (once the module set it).
constexpr int kRigidbodyClassID = 54;
bool AudioSourceRigidbodyVelocity(Velka::GameObject& gameObject, Vector3f& out)
{
    IPhysics* physics = GetIPhysics();
    Velka::Component* body = gameObject.QueryComponentExactTypeImplementation(kRigidbodyClassID);
    if (physics == nullptr || body == nullptr)
        return false;
    out = physics->GetRigidbodyVelocity(*body);
    return true;
}

// A view's rigidbody and Animation states, through the modules' interfaces
// once their set-up installed them.
bool ViewRigidbodyState(Velka::Component& rigidbody, NetworkRigidbodyState& out)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return false;
    RigidbodyState state;
    physics->GetRigidbodyState(rigidbody, state);
    out = {state.position, state.rotation, state.velocity, state.angularVelocity};
    return true;
}
void SetViewRigidbodyState(Velka::Component& rigidbody, const NetworkRigidbodyState& in)
{
    if (IPhysics* physics = GetIPhysics())
        physics->SetRigidbodyState(rigidbody, RigidbodyState{in.position, in.rotation, in.velocity, in.angularVelocity});
}
Animation& AsAnimation(Velka::Component& component) { return static_cast<Animation&>(component); }
int ViewAnimationStateCount(Velka::Component& animation)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    return provider != nullptr ? provider->GetStateCount(AsAnimation(animation)) : -1;
}
void ViewAnimationStates(Velka::Component& animation, NetworkAnimationStateRecord* records, int count)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr || count <= 0)
        return;
    std::vector<AnimationStateNetworkRecord> states(static_cast<size_t>(count));
    provider->GetStates(AsAnimation(animation), states.data(), count);
    for (int i = 0; i < count; ++i)
        records[i] = {states[i].enabled, states[i].weight, states[i].time};
}
void SetViewAnimationStates(Velka::Component& animation, const NetworkAnimationStateRecord* records, int count)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr || count <= 0)
        return;
    std::vector<AnimationStateNetworkRecord> states(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        states[i] = {records[i].enabled, records[i].weight, records[i].time};
    provider->SetStates(AsAnimation(animation), states.data(), count);
}
} // namespace

void InstallAudioSourceVelocity()
{
    AudioSourceHooks hooks = GetAudioSourceHooks();
    hooks.rigidbodyVelocity = &AudioSourceRigidbodyVelocity;
    SetAudioSourceHooks(hooks);
}
void InstallNetworkManager()
{
    SetCoreClassRegistrationFunction(CLASS_ID(NetworkManager), &RegisterClass_NetworkManager);
    SetCoreClassRegistrationFunction(CLASS_ID(MasterServerInterface), &RegisterClass_MasterServerInterface);
    SetCoreClassRegistrationFunction(CLASS_ID(NetworkView), &RegisterClass_NetworkView);
    NetworkViewHooks hooks = GetNetworkViewHooks();
    hooks.getRigidbodyState = &ViewRigidbodyState;
    hooks.setRigidbodyState = &SetViewRigidbodyState;
    hooks.getAnimationStateCount = &ViewAnimationStateCount;
    hooks.getAnimationStates = &ViewAnimationStates;
    hooks.setAnimationStates = &SetViewAnimationStates;
    SetNetworkViewHooks(hooks);
    InstallLegacyNetworkScripting();
    NetworkManager::SetQuitUnderWaySource(&GetQuitRequested);
}
void UninstallNetworkManager()
{
    NetworkManager::SetQuitUnderWaySource(nullptr);
    UninstallLegacyNetworkScripting();
    NetworkViewHooks hooks = GetNetworkViewHooks();
    hooks.getRigidbodyState = nullptr;
    hooks.setRigidbodyState = nullptr;
    hooks.getAnimationStateCount = nullptr;
    hooks.getAnimationStates = nullptr;
    hooks.setAnimationStates = nullptr;
    SetNetworkViewHooks(hooks);
    SetCoreClassRegistrationFunction(CLASS_ID(NetworkView), nullptr);
    SetCoreClassRegistrationFunction(CLASS_ID(MasterServerInterface), nullptr);
    SetCoreClassRegistrationFunction(CLASS_ID(NetworkManager), nullptr);
}
void UninstallAudioSourceVelocity()
{
    AudioSourceHooks hooks = GetAudioSourceHooks();
    if (hooks.rigidbodyVelocity == &AudioSourceRigidbodyVelocity)
        hooks.rigidbodyVelocity = nullptr;
    SetAudioSourceHooks(hooks);
}

// The audio effect host reads its definitions from the loaded native plug-ins.
void InstallAudioEffectPlugins() { AudioEffectHost::SetPluginSource({&GetNativePluginCount, &GetNativePluginAudioEffectDefinitions}); }
void UninstallAudioEffectPlugins() { AudioEffectHost::SetPluginSource({}); }

// The realtime GI runtime manager, with its frame in its loop slot.
void InstallRealtimeGI()
{
    InitializeEnlightenRuntimeManager();
    PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate) = &UpdateEnlightenRuntimeManagerFrame;
}

void InstallTreeWind() { SetTreeWindSource(static_cast<Vector4f (*)(const AABB&)>(&ComputeWindForceAtBounds)); }

void UninstallTreeWind()
{
    if (GetTreeWindSource() == static_cast<Vector4f (*)(const AABB&)>(&ComputeWindForceAtBounds))
        SetTreeWindSource(nullptr);
}

void UninstallRealtimeGI()
{
    if (PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate) == &UpdateEnlightenRuntimeManagerFrame)
        PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate) = nullptr;
    CleanupEnlightenRuntimeManager();
}
} // namespace playerwiring
