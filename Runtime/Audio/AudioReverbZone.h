#pragma once
// AudioReverbZone (class 167): a 3D reverb of the sound layer placed at its
// game object with an inner and an outer distance, carrying one of the 27
// built-in presets or its own property values. The preset table is shared
// with the reverb filter (AudioFilters.h).
// Threading: main thread only.
// Errors: a failed createReverb logs the layer's error text and leaves the
// zone without reverb until a later AddToManager makes one.
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Scene/Behaviour.h"

inline constexpr int kReverbPresetCount = 27;
// Row p of the preset table (0..26).
const FMOD_REVERB_PROPERTIES& GetReverbPresetRow(int preset);

class AudioReverbZone : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioReverbZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbZone(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The audio manager's frame update: position and distances.
    void Update() override;
    // The audio manager's shut-down: release and forget the reverb.
    void ReleaseReverb();
    FMOD::Reverb* GetReverb() const { return m_FMODReverb; }

    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    // When it differs: stored and loaded into the fields; the layer hears it at the next push.
    void SetReverbPreset(int preset);
    // A property field set from a script: stored, clamped, pushed.
    template<class T>
    void SetField(T AudioReverbZone::*field, T value)
    {
        this->*field = value;
        Clamp();
        Push();
    }
    // The record for a preset: its table row for 0..26, else the zone's own values.
    FMOD_REVERB_PROPERTIES GetProperties(int preset) const;

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = 0;
    int m_RoomHF = 0;
    float m_DecayTime = 0.0f;
    float m_DecayHFRatio = 0.0f;
    int m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 0.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 0.0f;
    float m_Density = 0.0f;
    float m_LFReference = 0.0f;
    int m_RoomLF = 0;

protected:
    ~AudioReverbZone() override;

private:
    void LoadPreset();
    void Clamp();
    void Push();
    FMOD::Reverb* m_FMODReverb = nullptr;
    AudioRegistryNode m_Node;
};

void RegisterClass_AudioReverbZone();
