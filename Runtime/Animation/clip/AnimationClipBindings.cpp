// The internal calls of the scripts' Motion and AnimationClip: queries and
// the plain settings. Each raises the null-reference exception when the
// managed object has no native clip.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the others.
namespace clipbindings
{
// Gives each query and setter below its native clip. They dereference the result without a test,
// so the raise must leave the call rather than return null.
AnimationClip* Clip(MonoObject* self) { return Scripting::GetNativeOrRaise<AnimationClip>(self); }

void Create(MonoObject* self)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->Reset();
    // Connecting comes after the reset and before the awake call, so whatever the awake step
    // reaches finds the managed and native objects already joined. From here on Clip(self)
    // resolves to the new clip.
    Scripting::ConnectScriptingWrapperToObject(self, clip);
    clip->AwakeFromLoad(AwakeFromLoadMode(4));
}

float AverageDuration(MonoObject* self) { return Clip(self)->GetAverageDuration(); }
float AverageAngularSpeed(MonoObject* self) { return Clip(self)->GetAverageAngularSpeed(); }
// The vector goes back through memory the caller supplies, not as a return value. Nothing is
// written to it when the clip is missing, since the raise comes first.
void AverageSpeed(MonoObject* self, Vector3f* out) { *out = Clip(self)->GetAverageSpeed(); }
float ApparentSpeed(MonoObject* self) { return Clip(self)->GetApparentSpeed(); }
bool IsLooping(MonoObject* self) { return Clip(self)->IsLooping(); }
bool IsHumanMotion(MonoObject* self) { return Clip(self)->IsHumanMotion(); }
bool IsLegacy(MonoObject* self) { return Clip(self)->IsLegacy(); }
// Clips are never retargetable animator motions here.
bool ValidateIfRetargetable(MonoObject* self, bool)
{
    // Called for the raise alone: the result is dropped, and without this line an object with no
    // native clip would get false instead of the exception.
    Clip(self);
    return false;
}
bool IsAnimatorMotion(MonoObject* self)
{
    Clip(self);
    return false;
}
float Length(MonoObject* self) { return Clip(self)->GetLength(); }
// Start and stop are the two halves of GetRange's pair. GetCachedRange would not do here: it
// returns the stored pair as it stands, which the modification sequence resets.
float StartTime(MonoObject* self) { return Clip(self)->GetRange().first; }
float StopTime(MonoObject* self) { return Clip(self)->GetRange().second; }
float FrameRate(MonoObject* self) { return Clip(self)->GetSampleRate(); }
// Stored as given, with no range check, as are the wrap mode and the bounds below. These setters
// write one field and do not start the modification sequence.
void SetFrameRate(MonoObject* self, float value) { Clip(self)->SetSampleRate(value); }
int WrapMode(MonoObject* self) { return Clip(self)->GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { Clip(self)->SetWrapMode(value); }
void LocalBounds(MonoObject* self, AABB* out) { *out = Clip(self)->GetBounds(); }
void SetLocalBounds(MonoObject* self, const AABB* value) { Clip(self)->SetBounds(*value); }
// Any non-zero byte is true.
void SetLegacy(MonoObject* self, UInt8 value) { Clip(self)->SetLegacy(value != 0); }
} // namespace clipbindings

void RegisterAnimationClipInternalCalls()
{
    using namespace clipbindings;
    RegisterInternalCall("VelkaEngine.Motion::get_averageDuration", &AverageDuration);
    RegisterInternalCall("VelkaEngine.Motion::get_averageAngularSpeed", &AverageAngularSpeed);
    // In this table, INTERNAL_ marks the calls that pass a struct by address; their functions take
    // a pointer as second parameter.
    RegisterInternalCall("VelkaEngine.Motion::INTERNAL_get_averageSpeed", &AverageSpeed);
    RegisterInternalCall("VelkaEngine.Motion::get_apparentSpeed", &ApparentSpeed);
    RegisterInternalCall("VelkaEngine.Motion::get_isLooping", &IsLooping);
    RegisterInternalCall("VelkaEngine.Motion::get_isHumanMotion", &IsHumanMotion);
    RegisterInternalCall("VelkaEngine.Motion::get_legacy", &IsLegacy);
    RegisterInternalCall("VelkaEngine.Motion::ValidateIfRetargetable", &ValidateIfRetargetable);
    RegisterInternalCall("VelkaEngine.Motion::get_isAnimatorMotion", &IsAnimatorMotion);
    RegisterInternalCall("VelkaEngine.AnimationClip::SampleAnimation", &SampleAnimationFromScript);
    RegisterInternalCall("VelkaEngine.AnimationClip::Internal_CreateAnimationClip", &Create);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_length", &Length);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_startTime", &StartTime);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_stopTime", &StopTime);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_frameRate", &FrameRate);
    RegisterInternalCall("VelkaEngine.AnimationClip::set_frameRate", &SetFrameRate);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_wrapMode", &WrapMode);
    RegisterInternalCall("VelkaEngine.AnimationClip::set_wrapMode", &SetWrapMode);
    RegisterInternalCall("VelkaEngine.AnimationClip::INTERNAL_get_localBounds", &LocalBounds);
    RegisterInternalCall("VelkaEngine.AnimationClip::INTERNAL_set_localBounds", &SetLocalBounds);
    // Shares its function with Motion::get_legacy, as get_humanMotion below does with
    // Motion::get_isHumanMotion, so a change to either function shows under both names.
    RegisterInternalCall("VelkaEngine.AnimationClip::get_legacy", &IsLegacy);
    RegisterInternalCall("VelkaEngine.AnimationClip::set_legacy", &SetLegacy);
    RegisterInternalCall("VelkaEngine.AnimationClip::get_humanMotion", &IsHumanMotion);
}
