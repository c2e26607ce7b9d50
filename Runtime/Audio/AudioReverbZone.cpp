/*
 * Places a reverb in the 3D world and keeps the sound layer's copy of it in step with the
 * component. Values travel from the preset table or the zone's own fields through GetProperties
 * into a property record, which Push hands to the layer together with position and distances.
 * AddToManager makes the layer object and links the zone's node into the audio manager, whose
 * frame update then resends only the placement. Field setters clamp before they push, so the layer
 * gets values in range. The reverb object belongs to the zone and survives disabling;
 * ReleaseReverb gives it up.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AudioReverbZone)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

namespace reverbzone
{
// Instance, Environment, EnvDiffusion, Room, RoomHF, RoomLF, DecayTime,
// DecayHFRatio, DecayLFRatio, Reflections, ReflectionsDelay, Reverb,
// ReverbDelay, ModulationTime, ModulationDepth, HFReference, LFReference,
// Diffusion, Density, Flags.
const FMOD_REVERB_PROPERTIES kPresets[kReverbPresetCount] = {
    {0, -1, 1.0f, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0x33F},
    {0, 0, 1.0f, -1000, -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 1, 1.0f, -1000, -6000, 0, 0.17f, 0.1f, 1.0f, -1204, 0.001f, 207, 0.002f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 2, 1.0f, -1000, -454, 0, 0.4f, 0.83f, 1.0f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 3, 1.0f, -1000, -1200, 0, 1.49f, 0.54f, 1.0f, -370, 0.007f, 1030, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 60.0f, 0x3F},
    {0, 4, 1.0f, -1000, -6000, 0, 0.5f, 0.1f, 1.0f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 5, 1.0f, -1000, -300, 0, 2.31f, 0.64f, 1.0f, -711, 0.012f, 83, 0.017f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 6, 1.0f, -1000, -476, 0, 4.32f, 0.59f, 1.0f, -789, 0.02f, -289, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 7, 1.0f, -1000, -500, 0, 3.92f, 0.7f, 1.0f, -1230, 0.02f, -2, 0.029f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 8, 1.0f, -1000, 0, 0, 2.91f, 1.3f, 1.0f, -602, 0.015f, -302, 0.022f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0, 9, 1.0f, -1000, -698, 0, 7.24f, 0.33f, 1.0f, -1166, 0.02f, 16, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 10, 1.0f, -1000, -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.02f, 198, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 11, 1.0f, -1000, -4000, 0, 0.3f, 0.1f, 1.0f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 12, 1.0f, -1000, -300, 0, 1.49f, 0.59f, 1.0f, -1219, 0.007f, 441, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 13, 1.0f, -1000, -237, 0, 2.7f, 0.79f, 1.0f, -1214, 0.013f, 395, 0.02f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 14, 0.3f, -1000, -270, 0, 1.49f, 0.86f, 1.0f, -1204, 0.007f, -4, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 15, 0.3f, -1000, -3300, 0, 1.49f, 0.54f, 1.0f, -2560, 0.162f, -229, 0.088f, 0.25f, 0.0f, 5000.0f, 250.0f, 79.0f, 100.0f, 0x3F},
    {0, 16, 0.5f, -1000, -800, 0, 1.49f, 0.67f, 1.0f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 50.0f, 100.0f, 0x3F},
    {0, 17, 0.27f, -1000, -2500, 0, 1.49f, 0.21f, 1.0f, -2780, 0.3f, -1434, 0.1f, 0.25f, 0.0f, 5000.0f, 250.0f, 27.0f, 100.0f, 0x1F},
    {0, 18, 1.0f, -1000, -1000, 0, 1.49f, 0.83f, 1.0f, -10000, 0.061f, 500, 0.025f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 19, 0.21f, -1000, -2000, 0, 1.49f, 0.5f, 1.0f, -2466, 0.179f, -1926, 0.1f, 0.25f, 0.0f, 5000.0f, 250.0f, 21.0f, 100.0f, 0x3F},
    {0, 20, 1.0f, -1000, 0, 0, 1.65f, 1.5f, 1.0f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0, 21, 0.8f, -1000, -1000, 0, 2.81f, 0.14f, 1.0f, 429, 0.014f, 1023, 0.021f, 0.25f, 0.0f, 5000.0f, 250.0f, 80.0f, 60.0f, 0x3F},
    {0, 22, 1.0f, -1000, -4000, 0, 1.49f, 0.1f, 1.0f, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    {0, 23, 0.5f, -1000, 0, 0, 8.39f, 1.39f, 1.0f, -115, 0.002f, 985, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0, 24, 0.6f, -1000, -400, 0, 17.23f, 0.56f, 1.0f, -1713, 0.02f, -613, 0.03f, 0.25f, 0.31f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    {0, 25, 0.5f, -1000, -151, 0, 7.56f, 0.91f, 1.0f, -626, 0.02f, 774, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
};

// Null when there is no manager, when audio is disabled, or when the manager has no system;
// callers then leave the layer alone.
FMOD::System* ZoneSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}

// A zone without a game object or transform falls back to a default-constructed Vector3f, so
// callers get a usable position in every case.
FMOD_VECTOR ZonePosition(const AudioReverbZone& zone)
{
    const Velka::GameObject* gameObject = zone.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f();
    return FMOD_VECTOR{p.x, p.y, p.z};
}

void UpdateZone(void* owner) { static_cast<AudioReverbZone*>(owner)->Update(); }
// Only the first callback slot is filled. The owner pointer comes back untyped and is cast to
// AudioReverbZone, so this table may be used only on a node whose owner is a zone, as the
// constructor sets it.
const AudioRegistryNode::Callbacks kZoneCallbacks = {&UpdateZone, nullptr, nullptr, nullptr, nullptr};
} // namespace reverbzone

// An index out of range is pulled to the nearest row: -3 gives row 0 and 40 gives row 26.
// GetProperties treats the same indices differently and answers with the zone's own values.
const FMOD_REVERB_PROPERTIES& GetReverbPresetRow(int preset) { return reverbzone::kPresets[std::clamp(preset, 0, kReverbPresetCount - 1)]; }

// Neither the layer's reverb nor the registry node is transferred, so a loaded zone has no sound
// until AddToManager makes the one and links the other.
template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

// The node must know its owner and callbacks before AddToManager links it. LoadPreset then
// replaces the zero initializers with row 1, for example m_Room -1000 and m_DecayTime 1.49; no
// layer object is made yet.
AudioReverbZone::AudioReverbZone(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Node.owner = this;
    m_Node.callbacks = &reverbzone::kZoneCallbacks;
    LoadPreset();
}

AudioReverbZone::~AudioReverbZone() = default;

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // Set before LoadPreset, which picks its row by this field. Reset does not push, so the layer
    // keeps its former values until a later Push.
    m_ReverbPreset = 1;
    LoadPreset();
}

// Brings the distances and reverb values into range after a load or a setter. The preset rows
// already lie within these bounds, so clamping freshly loaded preset values changes nothing.
void AudioReverbZone::Clamp()
{
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Runs after the minimum is settled, because the minimum is the lower bound here: 20 and 15
    // become 20 and 20, with the outer distance giving way.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    Clamp();
}

// An index outside the table means "use the fields". While m_ReverbPreset is 0..26, edits to the
// reverb fields are therefore stored but Push still sends the table row.
FMOD_REVERB_PROPERTIES AudioReverbZone::GetProperties(int preset) const
{
    if (preset >= 0 && preset < kReverbPresetCount)
        return reverbzone::kPresets[preset];
    // Members with no field in the zone get fixed values; Environment -1 and Flags 0x33F are the
    // same as in row 0 of the table.
    FMOD_REVERB_PROPERTIES p{};
    p.Instance = 0;
    p.Environment = -1;
    p.EnvDiffusion = 1.0f;
    p.Room = m_Room;
    p.RoomHF = m_RoomHF;
    p.RoomLF = m_RoomLF;
    p.DecayTime = m_DecayTime;
    p.DecayHFRatio = m_DecayHFRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = m_Reflections;
    p.ReflectionsDelay = m_ReflectionsDelay;
    p.Reverb = m_Reverb;
    p.ReverbDelay = m_ReverbDelay;
    p.ModulationTime = 0.25f;
    p.ModulationDepth = 0.0f;
    p.HFReference = m_HFReference;
    p.LFReference = m_LFReference;
    p.Diffusion = m_Diffusion;
    p.Density = m_Density;
    p.Flags = 0x33F;
    return p;
}

// Makes the fields show the values of the current preset. With an index outside the table
// GetProperties returns the fields themselves, so custom values from m_Room to m_Density are
// written back unchanged.
void AudioReverbZone::LoadPreset()
{
    const FMOD_REVERB_PROPERTIES p = GetProperties(m_ReverbPreset);
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
    m_RoomRolloffFactor = 0.0f;
}

// Sends the full state, placement and properties. Without a reverb it does nothing, which lets
// setters and AwakeFromLoad run before AddToManager; the values wait in the fields.
void AudioReverbZone::Push()
{
    if (m_FMODReverb == nullptr)
        return;
    const FMOD_VECTOR position = reverbzone::ZonePosition(*this);
    m_FMODReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES properties = GetProperties(m_ReverbPreset);
    m_FMODReverb->setProperties(&properties);
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs after loading, so for a preset in the table the row wins over whatever reverb values
    // were stored with the object.
    LoadPreset();
    Push();
}

void AudioReverbZone::AddToManager()
{
    FMOD::System* system = reverbzone::ZoneSystem();
    if (system == nullptr)
        return;
    // A zone that was disabled still has its reverb and only needs activating again.
    if (m_FMODReverb == nullptr)
    {
        const FMOD_RESULT result = system->createReverb(&m_FMODReverb);
        if (result != FMOD_OK)
        {
            // A null pointer is the mark for "no reverb" that Push, Update and RemoveFromManager
            // test.
            m_FMODReverb = nullptr;
            ErrorString(FMOD_ErrorString(result));
        }
    }
    if (m_FMODReverb != nullptr)
    {
        m_FMODReverb->setActive(true);
        GetAudioManager().UpdateFMOD();
        Push();
        // Lets the layer take in the pushed state now instead of at the next frame's update.
        system->update();
    }
    // The zone is registered even when createReverb failed; Update then returns early on the null
    // reverb.
    GetAudioManager().AddAudioReverbZone(m_Node);
}

// Silences the zone but keeps the layer object for the next AddToManager. The manager is looked up
// by pointer because it may already be gone.
void AudioReverbZone::RemoveFromManager()
{
    if (m_FMODReverb != nullptr)
        m_FMODReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(m_Node);
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_FMODReverb == nullptr)
        return;
    m_FMODReverb->release();
    // Forgetting the pointer makes a second call harmless and lets a later AddToManager create a
    // new reverb.
    m_FMODReverb = nullptr;
}

void AudioReverbZone::MainThreadCleanup()
{
    ReleaseReverb();
    // The node points back at this zone, so it must be out of the manager's list before the object
    // goes away.
    m_Node.Unlink();
    Super::MainThreadCleanup();
}

// Follows a moving game object each frame. Properties are not resent here, so a preset chosen with
// SetReverbPreset stays unheard until something calls Push.
void AudioReverbZone::Update()
{
    if (m_FMODReverb == nullptr || reverbzone::ZoneSystem() == nullptr)
        return;
    const FMOD_VECTOR position = reverbzone::ZonePosition(*this);
    m_FMODReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

// Raising the minimum above the maximum lifts the maximum with it, through Clamp.
void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    Clamp();
    Push();
}

// A value below the minimum is raised to it: 5 with a minimum of 10 is stored as 10.
void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    Clamp();
    Push();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    if (preset == m_ReverbPreset)
        return;
    // Stored without clamping, since an index such as 27 selects the zone's own values. The fields
    // then start from what the previous preset left in them.
    m_ReverbPreset = preset;
    LoadPreset();
}
