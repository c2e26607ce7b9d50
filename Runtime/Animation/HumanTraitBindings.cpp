// The internal calls of the scripts' HumanTrait: the fixed humanoid tables.
// The name lists come back as new managed string arrays.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

// A named namespace: the unity build joins this file with the others.
namespace humantraitbindings
{
// Makes a new managed array with one string per name, in the order of the list. An empty list
// gives an array of length 0.
MonoArray* StringArray(const std::vector<std::string>& names)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    // Takes the string class from Mono itself when the common class table, or its String entry, is
    // null.
    MonoClass* stringClass = classes != nullptr && classes->String != nullptr ? classes->String : monoapi::mono_get_string_class();
    MonoArray* array = scripting_array_new(stringClass, int(sizeof(MonoString*)), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_new(names[i].c_str())));
    return array;
}

// The functions from here on are the native ends of the script calls. Those with a bone or muscle
// argument hand it on unchanged, so how an index out of range is treated is decided in HumanTrait.
int BoneCount() { return HumanTrait::GetBoneCount(); }
int MuscleCount() { return HumanTrait::GetMuscleCount(); }
int RequiredBoneCount() { return HumanTrait::GetRequiredBoneCount(); }
// Each call builds a fresh array, so a script that changes the result does not touch the native
// list, and one that reads the property in a loop allocates every time.
MonoArray* BoneName() { return StringArray(GetHumanBoneNames()); }
MonoArray* MuscleName() { return StringArray(GetHumanMuscleNames()); }
int MuscleFromBone(int bone, int dof) { return HumanTrait::MuscleFromBone(bone, dof); }
int BoneFromMuscle(int muscle) { return HumanTrait::BoneFromMuscle(muscle); }
bool RequiredBone(int bone) { return HumanTrait::RequiredBone(bone); }
int GetParentBone(int bone) { return HumanTrait::GetParentBone(bone); }
float GetMuscleDefaultMin(int muscle) { return HumanTrait::GetMuscleDefaultMin(muscle); }
float GetMuscleDefaultMax(int muscle) { return HumanTrait::GetMuscleDefaultMax(muscle); }
} // namespace humantraitbindings

void RegisterHumanTraitInternalCalls()
{
    using namespace humantraitbindings;
    // Comes before the registrations, so that this setup is done before a script can reach the
    // name lists through them.
    InitializeHumanTraitNames();
    // Mono finds a call by its full managed name, and a property getter carries the prefix get_.
    // The parameter and return types must match the managed declaration, since the call is made by
    // that signature.
    RegisterInternalCall("VelkaEngine.HumanTrait::get_BoneCount", &BoneCount);
    RegisterInternalCall("VelkaEngine.HumanTrait::get_MuscleCount", &MuscleCount);
    RegisterInternalCall("VelkaEngine.HumanTrait::get_RequiredBoneCount", &RequiredBoneCount);
    RegisterInternalCall("VelkaEngine.HumanTrait::get_BoneName", &BoneName);
    RegisterInternalCall("VelkaEngine.HumanTrait::get_MuscleName", &MuscleName);
    RegisterInternalCall("VelkaEngine.HumanTrait::MuscleFromBone", &MuscleFromBone);
    RegisterInternalCall("VelkaEngine.HumanTrait::BoneFromMuscle", &BoneFromMuscle);
    RegisterInternalCall("VelkaEngine.HumanTrait::RequiredBone", &RequiredBone);
    RegisterInternalCall("VelkaEngine.HumanTrait::GetParentBone", &GetParentBone);
    RegisterInternalCall("VelkaEngine.HumanTrait::GetMuscleDefaultMin", &GetMuscleDefaultMin);
    RegisterInternalCall("VelkaEngine.HumanTrait::GetMuscleDefaultMax", &GetMuscleDefaultMax);
}
