// The internal calls of the scripts' AvatarBuilder (one table) and of
// Avatar and HumanTrait (one table). Each raises the null-reference
// exception for a missing avatar or game object; the HumanTrait queries
// answer -1, false or 0 out of range, never an exception. The name lists
// come back as new managed string arrays.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the others.
namespace avatarbindings
{
// The dereference relies on GetNativeOrRaise not returning when the wrapper has no native avatar,
// which is why the one-line calls below carry no check of their own.
Avatar& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Avatar>(self); }

bool IsValid(MonoObject* self) { return Self(self).IsValid(); }
bool IsHuman(MonoObject* self) { return Self(self).IsHuman(); }
void SetMuscleMinMax(MonoObject* self, int muscle, float min, float max) { Self(self).SetMuscleMinMax(muscle, min, max); }
void SetParameter(MonoObject* self, int parameter, float value) { Self(self).SetParameter(parameter, value); }
float GetAxisLength(MonoObject* self, int bone) { return Self(self).GetAxisLength(bone); }
// Rotations and vectors leave through out instead of a return value. The store comes after the
// native call, so when Self raises, *out keeps what it held before.
void GetPreRotation(MonoObject* self, int bone, Quaternionf* out) { *out = Self(self).GetPreRotation(bone); }
void GetPostRotation(MonoObject* self, int bone, Quaternionf* out) { *out = Self(self).GetPostRotation(bone); }
// parent and q arrive by address and are dereferenced without a test, so the caller must pass
// valid pointers for them and for out.
void GetZYPostQ(MonoObject* self, int bone, const Quaternionf* parent, const Quaternionf* q, Quaternionf* out)
{
    *out = Self(self).GetZYPostQ(bone, *parent, *q);
}
void GetZYRoll(MonoObject* self, int bone, const Vector3f* uvw, Quaternionf* out) { *out = Self(self).GetZYRoll(bone, *uvw); }
void GetLimitSign(MonoObject* self, int bone, Vector3f* out) { *out = Self(self).GetLimitSign(bone); }
// Listed under HumanTrait in the table, yet it works on an avatar handed over as an ordinary
// argument. It goes through Self and so treats a missing avatar as the Avatar calls do.
bool HasCollider(MonoObject* avatar, int bone) { return Self(avatar).HasCollider(bone); }

// Copies the names in order, so index i of the managed array is index i of the native list. An
// empty list gives an array of length 0, not null.
MonoArray* StringArray(const std::vector<std::string>& names)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    // Falls back to the runtime's own string class when the common class table, or its String
    // entry, is not there.
    MonoClass* stringClass = classes != nullptr && classes->String != nullptr ? classes->String : monoapi::mono_get_string_class();
    MonoArray* array = scripting_array_new(stringClass, int(sizeof(MonoString*)), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_new(names[i].c_str())));
    return array;
}

// From here to GetMuscleDefaultMax the calls take no object, so there is nothing to resolve. Bone
// and muscle indices go on unchanged, and the range checks are left to HumanTrait.
int BoneCount() { return HumanTrait::GetBoneCount(); }
int MuscleCount() { return HumanTrait::GetMuscleCount(); }
int RequiredBoneCount() { return HumanTrait::GetRequiredBoneCount(); }
MonoArray* BoneName() { return StringArray(GetHumanBoneNames()); }
MonoArray* MuscleName() { return StringArray(GetHumanMuscleNames()); }
int MuscleFromBone(int bone, int dof) { return HumanTrait::MuscleFromBone(bone, dof); }
int BoneFromMuscle(int muscle) { return HumanTrait::BoneFromMuscle(muscle); }
bool RequiredBone(int bone) { return HumanTrait::RequiredBone(bone); }
int GetParentBone(int bone) { return HumanTrait::GetParentBone(bone); }
float GetMuscleDefaultMin(int muscle) { return HumanTrait::GetMuscleDefaultMin(muscle); }
float GetMuscleDefaultMax(int muscle) { return HumanTrait::GetMuscleDefaultMax(muscle); }


// The managed description as the runtime lays it out.
struct ManagedHumanLimit
{
    // These structs are laid over managed memory and read in place. The order, type and width of
    // the members must therefore match the managed side: moving one shifts the members after it.
    Vector3f min, max, center;
    float axisLength;
    SInt32 useDefaultValues;
};
struct ManagedHumanBone
{
    MonoString* boneName;
    MonoString* humanName;
    // With 8-byte pointers and three-float vectors, the limit takes 44 bytes and starts at offset
    // 16. The struct then ends at 60 and is padded to 64, which is the stride Element uses.
    ManagedHumanLimit limit;
};
struct ManagedSkeletonBone
{
    MonoString* name;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    SInt32 transformModified;
};
struct ManagedHumanDescription
{
    MonoArray* human;
    MonoArray* skeleton;
    // Matched by position with the pointer list in ConvertHumanDescription, not by name.
    float twists[7];
    UInt8 hasTranslationDoF;
};

// A null managed string becomes an empty engine string, so a bone with an unset name converts
// without touching the null pointer.
VelkaStr ToEngineString(MonoString* s) { return s != nullptr ? VelkaStr(scripting_cpp_string_for(s).c_str()) : VelkaStr(); }

// Returns a pointer into the array's own storage, with sizeof(T) as the stride, so T must have the
// exact element layout. The index is not tested here; the callers loop up to
// scripting_array_length.
template<class T>
const T* Element(MonoArray* array, int i)
{
    return reinterpret_cast<const T*>(scripting_array_element_ptr(array, i, int(sizeof(T))));
}

// Copies the managed description into native containers, so the result holds no pointer into the
// managed arrays. A null human or skeleton array counts as empty. The root motion name is not set
// here; BuildGenericAvatar fills that one itself.
HumanDescription ConvertHumanDescription(const ManagedHumanDescription& managed)
{
    HumanDescription description;
    const int bones = managed.human != nullptr ? scripting_array_length(managed.human) : 0;
    description.m_HumanBoneMappings.resize(size_t(bones));
    for (int i = 0; i < bones; ++i)
    {
        const ManagedHumanBone& from = *Element<ManagedHumanBone>(managed.human, i);
        HumanBoneMapping& to = description.m_HumanBoneMappings[size_t(i)];
        to.m_TransformName = ToEngineString(from.boneName);
        to.m_HumanBoneName = ToEngineString(from.humanName);
        to.m_Limit.m_Min = from.limit.min;
        to.m_Limit.m_Max = from.limit.max;
        to.m_Limit.m_Neutral = from.limit.center;
        to.m_Limit.m_BoneLength = from.limit.axisLength;
        // The flag's sense is inverted: 1 gives m_CustomLimit false, while 0 or another value
        // gives true. The limit values above are copied in both cases.
        to.m_Limit.m_CustomLimit = from.limit.useDefaultValues != 1;
    }
    const int poses = managed.skeleton != nullptr ? scripting_array_length(managed.skeleton) : 0;
    description.m_SkeletonPoses.resize(size_t(poses));
    for (int i = 0; i < poses; ++i)
    {
        const ManagedSkeletonBone& from = *Element<ManagedSkeletonBone>(managed.skeleton, i);
        SkeletonTransformPose& to = description.m_SkeletonPoses[size_t(i)];
        to.m_TransformName = ToEngineString(from.name);
        to.m_Position = from.position;
        to.m_Rotation = from.rotation;
        to.m_Scale = from.scale;
        to.m_PoseSet = from.transformModified != 0;
    }
    // The order here is the order of the managed floats: twists[0] goes to m_ArmTwist, twists[4]
    // to m_ArmStretch and twists[6] to m_FeetSpacing. A change on one side needs the same change
    // on the other.
    float* twists[] = {&description.m_ArmTwist,   &description.m_ForeArmTwist, &description.m_UpperLegTwist, &description.m_LegTwist,
                       &description.m_ArmStretch, &description.m_LegStretch,   &description.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        *twists[i] = managed.twists[i];
    description.m_HasTDoF = managed.hasTranslationDoF != 0;
    return description;
}

// Produces an empty avatar, fills it from the game object and description, wakes it and returns
// its script wrapper. A build error is logged, not raised, and the script still receives the
// avatar.
MonoObject* BuildHumanAvatar(MonoObject* go, const ManagedHumanDescription* managed)
{
    // Resolved before the avatar is produced, so a raise here leaves no new object behind. A null
    // go does not raise; it skips the build below.
    Velka::GameObject* root = go != nullptr ? Scripting::GetNativeOrRaise<Velka::GameObject>(go) : nullptr;
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    // Without a game object there is nothing to build from; the avatar stays invalid.
    if (root != nullptr && managed != nullptr)
    {
        const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *root, ConvertHumanDescription(*managed), kHumanoid, false, true);
        if (!error.empty())
            ErrorString(error.c_str());
    }
    // Runs after a successful, failed or skipped build alike, and before the script gets hold of
    // the wrapper.
    avatar->AwakeFromLoad(AwakeFromLoadMode(4));
    return Scripting::ScriptingWrapperFor(avatar);
}

// Follows the same steps as BuildHumanAvatar, but a null go raises instead of skipping the build.
// The description stays at its defaults apart from the root motion name.
MonoObject* BuildGenericAvatar(MonoObject* go, MonoString* rootMotionName)
{
    if (go == nullptr)
        Scripting::RaiseNullException("go is null");
    Velka::GameObject* root = Scripting::GetNativeOrRaise<Velka::GameObject>(go);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    HumanDescription description;
    // A null name leaves m_RootMotionTransformName as the default-constructed description has it.
    if (rootMotionName != nullptr)
        description.m_RootMotionTransformName = scripting_cpp_string_for(rootMotionName);
    const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *root, description, kGeneric, false, false);
    if (!error.empty())
        ErrorString(error.c_str());
    avatar->AwakeFromLoad(AwakeFromLoadMode(4));
    return Scripting::ScriptingWrapperFor(avatar);
}
} // namespace avatarbindings

// Each X pairs a script-side name with its function. The string is the link between the two, so
// renaming a script method means changing it here, and the function's parameters must match the
// script's declaration.
#define VELKA_AVATAR_BUILDER_BINDINGS_LIST(X)                                                            \
    X("VelkaEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono", avatarbindings::BuildHumanAvatar) \
    X("VelkaEngine.AvatarBuilder::BuildGenericAvatar", avatarbindings::BuildGenericAvatar)
VELKA_INTERNAL_CALL_TABLE(kAvatarBuilderInternalCalls, VELKA_AVATAR_BUILDER_BINDINGS_LIST)
#undef VELKA_AVATAR_BUILDER_BINDINGS_LIST

#define VELKA_AVATAR_BINDINGS_LIST(X)                                                     \
    X("VelkaEngine.Avatar::get_isValid", avatarbindings::IsValid)                         \
    X("VelkaEngine.Avatar::get_isHuman", avatarbindings::IsHuman)                         \
    X("VelkaEngine.Avatar::SetMuscleMinMax", avatarbindings::SetMuscleMinMax)             \
    X("VelkaEngine.Avatar::SetParameter", avatarbindings::SetParameter)                   \
    X("VelkaEngine.Avatar::GetAxisLength", avatarbindings::GetAxisLength)                 \
    X("VelkaEngine.Avatar::GetPreRotation", avatarbindings::GetPreRotation)               \
    X("VelkaEngine.Avatar::GetPostRotation", avatarbindings::GetPostRotation)             \
    X("VelkaEngine.Avatar::INTERNAL_CALL_GetZYPostQ", avatarbindings::GetZYPostQ)         \
    X("VelkaEngine.Avatar::INTERNAL_CALL_GetZYRoll", avatarbindings::GetZYRoll)           \
    X("VelkaEngine.Avatar::GetLimitSign", avatarbindings::GetLimitSign)                   \
    X("VelkaEngine.HumanTrait::get_MuscleCount", avatarbindings::MuscleCount)             \
    X("VelkaEngine.HumanTrait::get_MuscleName", avatarbindings::MuscleName)               \
    X("VelkaEngine.HumanTrait::get_BoneCount", avatarbindings::BoneCount)                 \
    X("VelkaEngine.HumanTrait::get_BoneName", avatarbindings::BoneName)                   \
    X("VelkaEngine.HumanTrait::MuscleFromBone", avatarbindings::MuscleFromBone)           \
    X("VelkaEngine.HumanTrait::BoneFromMuscle", avatarbindings::BoneFromMuscle)           \
    X("VelkaEngine.HumanTrait::RequiredBone", avatarbindings::RequiredBone)               \
    X("VelkaEngine.HumanTrait::get_RequiredBoneCount", avatarbindings::RequiredBoneCount) \
    X("VelkaEngine.HumanTrait::HasCollider", avatarbindings::HasCollider)                 \
    X("VelkaEngine.HumanTrait::GetMuscleDefaultMin", avatarbindings::GetMuscleDefaultMin) \
    X("VelkaEngine.HumanTrait::GetMuscleDefaultMax", avatarbindings::GetMuscleDefaultMax) \
    X("VelkaEngine.HumanTrait::GetParentBone", avatarbindings::GetParentBone)
VELKA_INTERNAL_CALL_TABLE(kAvatarInternalCalls, VELKA_AVATAR_BINDINGS_LIST)
#undef VELKA_AVATAR_BINDINGS_LIST

void RegisterAvatarInternalCalls() { RegisterInternalCallTable(kAvatarBuilderInternalCalls); }

void RegisterHumanTraitInternalCalls()
{
    // Comes before the registration, so the name set-up is done by the time a script can reach
    // get_BoneName or get_MuscleName through the table.
    InitializeHumanTraitNames();
    RegisterInternalCallTable(kAvatarInternalCalls);
}
