/*
 * Ties a scene object to the sound system's 3D listener, and its filters to the group that carries
 * effects. The constructor stores this object and a callback table in m_Node; AddToManager links
 * that node into the audio manager's registry, whose update loops then call back through the
 * table. Update and FixedUpdate both resolve m_VelocityUpdateMode, and the one that matches it
 * runs DoUpdate, which stores the transform for the sources and sends it on. Two functions
 * registered in InitializeClass release effects before the sound system closes and rebuild them
 * after a restart.
 */
#include "Runtime/Audio/AudioListener.h"

#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AudioBehaviour)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioListener, &AudioListener::InitializeClass, nullptr, &AudioListener::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace audiolistener
{
const char kReportingFile[] = "Runtime/Audio/AudioListener";

void UpdateListener(void* owner) { static_cast<AudioListener*>(owner)->Update(); }
void FixedUpdateListener(void* owner) { static_cast<AudioListener*>(owner)->FixedUpdate(); }
// AudioManager::ForEach tests an entry for null before calling it, so the unused entries may stay
// null.
const AudioRegistryNode::Callbacks kListenerCallbacks = {&UpdateListener, &FixedUpdateListener, nullptr, nullptr, nullptr};

// Runs the chain again when a component joins the object, so a filter added later is heard too.
// ApplyFilters detaches each effect before adding it, which makes the repeat harmless.
void DidAddComponent(Object* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }

template<class T>
void ForEachObject(void (*each)(T&))
{
    ObjectArray<Object*> objects;
    Object::FindObjectsOfType(T::GetClassIDStatic(), objects);
    for (Object* object : objects)
        each(*static_cast<T*>(object));
}

// Before the sound system closes: script filters keep their bypass, then
// every filter, zone and effect instance lets go of its layer object.
void BeforeSystemClose()
{
    // The bypass has to be read while the DSP still exists; the release loop further down destroys
    // it.
    for (AudioCustomFilter* filter : AudioCustomFilter::GetAll())
    {
        if (FMOD::DSP* dsp = filter->GetDSP())
            ReportFMODError(dsp->getBypass(&filter->m_SavedBypassState), kReportingFile, __LINE__,
                            "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
    }
    ForEachObject<AudioListener>([](AudioListener& listener) { listener.ReleaseFilters(); });
    ForEachObject<AudioFilter>([](AudioFilter& filter) { filter.ReleaseDSP(); });
    ForEachObject<AudioReverbZone>([](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    for (AudioCustomFilter* filter : AudioCustomFilter::GetAll())
        filter->ReleaseDSP();
    AudioEffectHost::ReleaseAllDefinitions();
}

// After a restart: listeners' chains again, script filters with their
// saved bypass, the registered zones' reverbs.
void AfterSystemRestart()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Walks the registry rather than all listener objects, so listeners that are not registered
    // get no chain here.
    for (AudioRegistryNode* node = manager->GetListeners().First(); node != nullptr; node = AudioRegistry::Next(*node))
        static_cast<AudioListener*>(node->owner)->ApplyFilters();
    for (AudioCustomFilter* filter : AudioCustomFilter::GetAll())
        if (FMOD::DSP* dsp = filter->GetOrCreateDSP())
            ReportFMODError(dsp->setBypass(filter->m_SavedBypassState), kReportingFile, __LINE__,
                            "dsp->setBypass(customFilter->m_SavedBypassState)");
    // The zones are copied out first because linking a node again moves it to the end of the
    // registry. With zones A and B, a live walk that re-added A would find no successor and miss
    // B.
    std::vector<AudioReverbZone*> zones;
    for (AudioRegistryNode* node = manager->GetReverbZones().First(); node != nullptr; node = AudioRegistry::Next(*node))
        zones.push_back(static_cast<AudioReverbZone*>(node->owner));
    for (AudioReverbZone* zone : zones)
        zone->AddToManager();
}

// The unit vector, or zero when the length is not above 0.00001.
FMOD_VECTOR UnitOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated comparison so that a NaN length also gives the zero vector. For scale,
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    if (!(length > 0.00001f))
        return FMOD_VECTOR{0.0f, 0.0f, 0.0f};
    return FMOD_VECTOR{v.x / length, v.y / length, v.z / length};
}
} // namespace audiolistener

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    // No field of this class is serialized: position, velocity and update mode are runtime state
    // and start from their defaults.
    Super::Transfer(transfer);
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_WorldToLocal.SetIdentity();
    // The owner travels as void* and is cast straight back to AudioListener*, so it must be stored
    // as exactly this type.
    m_Node.owner = this;
    m_Node.callbacks = &audiolistener::kListenerCallbacks;
}

void AudioListener::InitializeClass()
{
    // AddSystemParticipant ignores a pair it already holds, so a second initialization does not
    // double the work.
    AudioManager::AddSystemParticipant({&audiolistener::BeforeSystemClose, &audiolistener::AfterSystemRestart});
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(AudioListener), kDidAddComponent, &audiolistener::DidAddComponent,
                                              kDidAddComponent.m_DataType);
}

void AudioListener::CleanupClass() {}

void AudioListener::Update()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    // Mode 0 is resolved once and then kept. A rigidbody added above the object later has no
    // effect until the mode is set to 0 again.
    if (m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    if (m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*gameObject);
    // Modes 1 and 2 exclude each other, so the position difference in DoUpdate spans one kind of
    // step and not a mix of both.
    if (m_VelocityUpdateMode == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    // Tested before any member changes, so a refused position leaves the matrix, velocity and last
    // position as they were.
    if (!IsFinite(position))
    {
        if (!m_ReportedNonFinite)
            ErrorStringObject("AudioListener: the position is not a finite number; the listener keeps its last position.", GetInstanceID());
        m_ReportedNonFinite = true;
        return;
    }
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerPtr();
    // Velocity is distance times the inverse step: 2 units in a 0.02 s step give 2 * 50 = 100
    // units per second. Without a time manager it is zero.
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    const Vector3f velocity((position.x - m_LastPosition.x) * inverseDelta, (position.y - m_LastPosition.y) * inverseDelta,
                            (position.z - m_LastPosition.z) * inverseDelta);
    // A non-finite step (a first frame without a time step) keeps the last velocity.
    if (IsFinite(velocity))
        m_Velocity = velocity;
    // Through the whole local-to-world matrix, so a degenerate scale gives zero directions.
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    const FMOD_VECTOR forward = audiolistener::UnitOrZero(localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
    const FMOD_VECTOR up = audiolistener::UnitOrZero(localToWorld.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f)));
    // Registered listeners all write to the same listener 0. Within one pass over the registry the
    // last one registered writes last, which agrees with GetActiveAudioListener.
    manager->SetListenerAttributes(FMOD_VECTOR{position.x, position.y, position.z}, FMOD_VECTOR{m_Velocity.x, m_Velocity.y, m_Velocity.z},
                                   up, forward);
    // Stored at the end because the velocity above needs the previous position.
    m_LastPosition = position;
}

void AudioListener::AddToManager()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    // Seeds the last position so that the DoUpdate below sees no movement. Otherwise an object
    // enabled at x = 100 would report a jump from the origin as velocity.
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Linking puts the node at the back of the registry, which makes this listener the active one.
    // DoUpdate then sends its attributes at once instead of at the next update.
    manager->AddAudioListener(m_Node);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    // If this was the active listener, the one registered before it takes over.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(m_Node);
}

void AudioListener::ApplyFilters()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    // The group is null while the sound system is down. Nothing is lost, since AfterSystemRestart
    // calls this method again.
    if (gameObject == nullptr || manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    std::vector<AudioFilterChainEntry> effects;
    CollectFilterEffects(*gameObject, true, effects);
    for (const AudioFilterChainEntry& entry : effects)
    {
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(entry.dsp))
        {
            if (filter->GetPlayingSource() != nullptr)
            {
                WarningStringObject(
                    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
                    "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a "
                    "time. In this case it was attached to the AudioListener first, so it remains connected to this.",
                    GetInstanceID());
                // Skips both the removal and the adding below, so the effect stays where it is
                // connected.
                continue;
            }
            filter->SetListener(this);
        }
        FMOD::DSP* dsp = entry.dsp;
        // Detached first, because this method runs repeatedly and the effect may still sit in a
        // chain from an earlier call.
        ReportFMODError(dsp->remove(), audiolistener::kReportingFile, __LINE__, "dsp->remove()");
        ReportFMODError(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), audiolistener::kReportingFile, __LINE__,
                        "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

// Covers components derived from AudioFilter; BeforeSystemClose releases the script filters in a
// loop of its own.
void AudioListener::ReleaseFilters()
{
    Velka::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velka::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.IsDerivedFrom(CLASS_ID(AudioFilter)))
            static_cast<AudioFilter&>(component).ReleaseDSP();
    }
}

float AudioListener::GetVolume()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without a manager the neutral values are reported: full volume here, not paused in GetPause.
    return manager != nullptr ? manager->GetVolume() : 1.0f;
}

void AudioListener::SetVolume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(volume);
}

bool AudioListener::GetPause()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetPause();
}

void AudioListener::SetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(pause);
}

AudioListener* GetActiveAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? static_cast<AudioListener*>(manager->GetAudioListener()) : nullptr;
}
