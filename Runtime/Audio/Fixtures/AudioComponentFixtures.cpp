#include "Runtime/Audio/Fixtures/AudioComponentFixtures.h"

#include <cstring>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace
{
// The class ID is given when the object is made and the layout comes from data, so this one type
// stands in for every component class here.
class AudioComponentStandIn : public StandIn<AudioComponentStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner;
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        // Pads after the one-byte flag, before the wider fields. A reader has to align at the same
        // point or every later field shifts.
        transfer.Align();
        if (data.version > 1)
            transfer.SetVersion(data.version);
        for (const StoredAudioField& field : data.fields)
        {
            // A double holds every int32 and uint32 exactly, so the casts lose nothing for whole
            // numbers in range: -2602 goes out as that int32. A value outside the integer type's
            // range must not be given, because that conversion is undefined.
            switch (field.kind)
            {
            case StoredAudioField::kFloat:
            {
                float v = float(field.value);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredAudioField::kInt:
            {
                int32_t v = int32_t(field.value);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredAudioField::kUInt:
            {
                uint32_t v = uint32_t(field.value);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredAudioField::kCurve:
            {
                // The keys belong to the component, not to the field, so two curve fields would
                // store the same keys. Without keys an empty curve is written.
                AnimationCurve curve;
                for (const auto& [time, value] : data.curveKeys)
                    curve.AddKey(AnimationCurve::Keyframe(time, value));
                transfer.Transfer(curve, field.name);
                break;
            }
            }
        }
    }
    StoredAudioComponent data;
};

using F = StoredAudioField;
} // namespace

// Without type trees a reader has only position and size to go by, so neither the order nor the
// kinds below can change freely. A class with no case gets an empty list and its file holds just
// the head.
std::vector<StoredAudioField> DefaultStoredAudioFields(int classID)
{
    switch (classID)
    {
    // The curve entry only marks a position in the stream; its keys have to be put in curveKeys.
    case 169: return {{"m_LowpassResonanceQ", F::kFloat, 1}, {"lowpassLevelCustomCurve", F::kCurve, 0}};
    case 165: return {{"m_CutoffFrequency", F::kFloat, 5000}, {"m_HighpassResonanceQ", F::kFloat, 1}};
    // m_Delay is unsigned here but a float in class 166. Shared names do not mean shared kinds:
    // m_Room is likewise a float in 164 and an int in 167.
    case 168: return {{"m_Delay", F::kUInt, 500}, {"m_DecayRatio", F::kFloat, 0.5}, {"m_WetMix", F::kFloat, 1}, {"m_DryMix", F::kFloat, 1}};
    case 166:
        return {{"m_DryMix", F::kFloat, 0.5}, {"m_WetMix1", F::kFloat, 0.5}, {"m_WetMix2", F::kFloat, 0.5}, {"m_WetMix3", F::kFloat, 0.5},
                {"m_Delay", F::kFloat, 40},   {"m_Rate", F::kFloat, 0.8},    {"m_Depth", F::kFloat, 0.03}};
    case 170: return {{"m_DistortionLevel", F::kFloat, 0.5}};
    case 164:
        return {{"m_DryLevel", F::kFloat, 0},
                {"m_Room", F::kFloat, 0},
                {"m_RoomHF", F::kFloat, 0},
                {"m_RoomRolloff", F::kFloat, 10},
                {"m_DecayTime", F::kFloat, 1},
                {"m_DecayHFRatio", F::kFloat, 0.5},
                {"m_ReflectionsLevel", F::kFloat, -10000},
                {"m_ReverbLevel", F::kFloat, 0},
                {"m_ReverbDelay", F::kFloat, 0.04},
                {"m_Diffusion", F::kFloat, 100},
                {"m_Density", F::kFloat, 100},
                {"m_HFReference", F::kFloat, 5000},
                {"m_RoomLF", F::kFloat, 0},
                {"m_LFReference", F::kFloat, 250},
                {"m_ReflectionsDelay", F::kFloat, 0},
                {"m_ReverbPreset", F::kInt, 27}};
    case 167:
        return {{"m_MinDistance", F::kFloat, 10},
                {"m_MaxDistance", F::kFloat, 15},
                {"m_ReverbPreset", F::kInt, 1},
                {"m_Room", F::kInt, -1000},
                {"m_RoomHF", F::kInt, -100},
                {"m_DecayTime", F::kFloat, 1.49},
                {"m_DecayHFRatio", F::kFloat, 0.83},
                {"m_Reflections", F::kInt, -2602},
                {"m_ReflectionsDelay", F::kFloat, 0.007},
                {"m_Reverb", F::kInt, 200},
                {"m_ReverbDelay", F::kFloat, 0.011},
                {"m_HFReference", F::kFloat, 5000},
                {"m_RoomRolloffFactor", F::kFloat, 0},
                {"m_Diffusion", F::kFloat, 100},
                {"m_Density", F::kFloat, 100},
                {"m_LFReference", F::kFloat, 250},
                {"m_RoomLF", F::kInt, 0}};
    default: return {};
    }
}

// Compares the text, since equal names may come from different literals. An unknown name changes
// nothing, and the kind stays as it was, so 0.5 set on a kInt field is stored as 0.
void SetStoredAudioField(StoredAudioComponent& component, const char* name, double value)
{
    for (StoredAudioField& field : component.fields)
        if (std::strcmp(field.name, name) == 0)
            field.value = value;
}

SerializedFileDescription MakeAudioComponentFile(const StoredAudioComponent& component, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    AudioComponentStandIn* object = MakeStandIn<AudioComponentStandIn>(component.classID);
    object->data = component;
    AddObjectToDescription(description, *object, 1);
    DeleteObjectUnlocked(object);
    return description;
}
