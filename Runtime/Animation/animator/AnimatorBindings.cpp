// The internal calls of the scripts' Animator, AnimatorUtility and
// AnimationClip.SampleAnimation. Each raises the null-reference exception
// when the managed object has no native object; failed parameter calls are
// reported as the animator reports them.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the others.
namespace animatorbindings
{
Animator& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Animator>(self); }
VelkaStr Str(MonoString* s) { return s != nullptr ? scripting_cpp_string_for(s) : VelkaStr(); }

// ---- parameters
void SetFloatString(MonoObject* self, MonoString* name, float value) { Self(self).SetFloatString(Str(name).c_str(), value); }
void SetIntegerString(MonoObject* self, MonoString* name, int value) { Self(self).SetIntegerString(Str(name).c_str(), value); }
void SetBoolString(MonoObject* self, MonoString* name, bool value) { Self(self).SetBoolString(Str(name).c_str(), value); }
void SetTriggerString(MonoObject* self, MonoString* name) { Self(self).SetTriggerString(Str(name).c_str()); }
void ResetTriggerString(MonoObject* self, MonoString* name) { Self(self).ResetTriggerString(Str(name).c_str()); }
float GetFloatString(MonoObject* self, MonoString* name) { return Self(self).GetFloatString(Str(name).c_str()); }
int GetIntegerString(MonoObject* self, MonoString* name) { return Self(self).GetIntegerString(Str(name).c_str()); }
bool GetBoolString(MonoObject* self, MonoString* name) { return Self(self).GetBoolString(Str(name).c_str()); }
bool ControlledByCurveString(MonoObject* self, MonoString* name)
{
    return Self(self).IsParameterControlledByCurveString(Str(name).c_str());
}
void SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    Self(self).SetFloatStringDamp(Str(name).c_str(), value, dampTime, deltaTime);
}

void SetFloatID(MonoObject* self, int id, float value)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.SetFloatID(UInt32(id), value), nullptr, UInt32(id));
}
void SetIntegerID(MonoObject* self, int id, int value)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.SetIntegerID(UInt32(id), value), nullptr, UInt32(id));
}
void SetBoolID(MonoObject* self, int id, bool value)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.SetBoolID(UInt32(id), value), nullptr, UInt32(id));
}
void SetTriggerID(MonoObject* self, int id)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.SetTriggerID(UInt32(id)), nullptr, UInt32(id));
}
void ResetTriggerID(MonoObject* self, int id)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.ResetTriggerID(UInt32(id)), nullptr, UInt32(id));
}
void SetFloatIDDamp(MonoObject* self, int id, float value, float dampTime, float deltaTime)
{
    Animator& animator = Self(self);
    animator.ReportParameterStatus(animator.SetFloatIDDamp(UInt32(id), value, dampTime, deltaTime), nullptr, UInt32(id));
}
template<class Value, int (Animator::*Get)(UInt32, Value&)>
Value GetByID(MonoObject* self, int id)
{
    Animator& animator = Self(self);
    Value value{};
    animator.ReportParameterStatus((animator.*Get)(UInt32(id), value), nullptr, UInt32(id));
    return value;
}
bool ControlledByCurveID(MonoObject* self, int id) { return Self(self).IsParameterControlledByCurve(UInt32(id), nullptr); }
int StringToHash(MonoString* name) { return int(Animator::StringToHash(Str(name).c_str())); }

MonoArray* GetParameters(MonoObject* self) { return AnimatorParametersToScripting(Self(self).GetParameters()); }
int GetParameterCount(MonoObject* self) { return int(Self(self).GetParameters().size()); }

// ---- layers and states
int GetLayerCount(MonoObject* self) { return Self(self).GetLayerCount(); }
MonoString* GetLayerName(MonoObject* self, int layer) { return scripting_string_new(Self(self).GetLayerName(layer).c_str()); }
int GetLayerIndex(MonoObject* self, MonoString* name) { return Self(self).GetLayerIndex(Str(name).c_str()); }
float GetLayerWeight(MonoObject* self, int layer) { return Self(self).GetLayerWeight(layer); }
void SetLayerWeight(MonoObject* self, int layer, float weight) { Self(self).SetLayerWeight(layer, weight); }
void GetCurrentStateInfo(MonoObject* self, int layer, AnimatorStateInfo* info)
{
    Animator& animator = Self(self);
    *info = AnimatorStateInfo();
    animator.GetCurrentAnimatorStateInfo(layer, *info);
}
void GetNextStateInfo(MonoObject* self, int layer, AnimatorStateInfo* info)
{
    Animator& animator = Self(self);
    *info = AnimatorStateInfo();
    animator.GetNextAnimatorStateInfo(layer, *info);
}
void GetTransitionInfo(MonoObject* self, int layer, AnimatorTransitionInfo* info)
{
    Animator& animator = Self(self);
    *info = AnimatorTransitionInfo();
    animator.GetAnimatorTransitionInfo(layer, *info);
}

MonoArray* ClipInfos(MonoObject* self, int layer, bool current)
{
    std::vector<std::pair<int, float>> clips;
    Self(self).GetAnimatorClipInfo(layer, current, clips);
    return AnimatorClipInfosToScripting(clips);
}
MonoArray* GetCurrentClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, true); }
MonoArray* GetNextClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, false); }
bool IsInTransition(MonoObject* self, int layer) { return Self(self).IsInTransition(layer); }
bool HasState(MonoObject* self, int layer, int state) { return Self(self).HasState(layer, UInt32(state)); }
MonoString* ResolveHash(MonoObject* self, int hash) { return scripting_string_new(Self(self).ResolveHash(UInt32(hash)).c_str()); }
void Play(MonoObject* self, int state, int layer, float normalizedTime) { Self(self).Play(UInt32(state), layer, normalizedTime); }
void PlayInFixedTime(MonoObject* self, int state, int layer, float fixedTime)
{
    Self(self).PlayInFixedTime(UInt32(state), layer, fixedTime);
}
void CrossFade(MonoObject* self, int state, float duration, int layer, float normalizedTime)
{
    Self(self).CrossFade(UInt32(state), duration, layer, normalizedTime);
}
void CrossFadeInFixedTime(MonoObject* self, int state, float duration, int layer, float fixedTime)
{
    Self(self).CrossFadeInFixedTime(UInt32(state), duration, layer, fixedTime);
}

// ---- behaviours
MonoClass* BehaviourType(MonoObject* type)
{
    if (type == nullptr)
        Scripting::RaiseNullException("type");
    return scripting_class_from_systemtype(type);
}
MonoObject* GetBehaviour(MonoObject* self, MonoObject* type)
{
    Animator& animator = Self(self);
    return Scripting::ScriptingWrapperFor(animator.GetBehaviour(BehaviourType(type)));
}
MonoArray* GetBehaviours(MonoObject* self, MonoObject* type)
{
    Animator& animator = Self(self);
    MonoClass* klass = BehaviourType(type);
    std::vector<MonoObject*> wrappers;
    for (int id : animator.GetBehaviours(klass))
        if (MonoObject* wrapper = Scripting::ScriptingWrapperForInstanceID(id))
            wrappers.push_back(wrapper);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    return scripting_array_from_objects(wrappers.data(), int(wrappers.size()), common != nullptr ? common->ScriptableObject : nullptr);
}

// ---- root motion, body and settings
template<class T, T (Animator::*Get)() const>
void GetOut(MonoObject* self, T* out)
{
    *out = (Self(self).*Get)();
}
template<class T, void (Animator::*Set)(const T&)>
void SetRef(MonoObject* self, const T* value)
{
    Animator& animator = Self(self);
    if (value != nullptr)
        (animator.*Set)(*value);
}
bool IsOptimizable(MonoObject* self) { return Self(self).IsOptimizable(); }
bool IsHuman(MonoObject* self) { return Self(self).IsHuman(); }
bool HasRootMotion(MonoObject* self) { return Self(self).HasRootMotion(); }
float GetHumanScale(MonoObject* self) { return Self(self).GetHumanScale(); }
bool IsInitialized(MonoObject* self) { return Self(self).IsInitialized(); }
float GetLeftFeetBottomHeight(MonoObject* self) { return Self(self).GetFeetBottomHeight(true); }
float GetRightFeetBottomHeight(MonoObject* self) { return Self(self).GetFeetBottomHeight(false); }
bool GetApplyRootMotion(MonoObject* self) { return Self(self).GetApplyRootMotion(); }
void SetApplyRootMotion(MonoObject* self, bool value) { Self(self).SetApplyRootMotion(value); }
bool GetLinearVelocityBlending(MonoObject* self) { return Self(self).GetLinearVelocityBlending(); }
void SetLinearVelocityBlending(MonoObject* self, bool value) { Self(self).SetLinearVelocityBlending(value); }
int GetUpdateMode(MonoObject* self) { return Self(self).GetUpdateMode(); }
void SetUpdateMode(MonoObject* self, int mode) { Self(self).SetUpdateMode(mode); }
int GetCullingMode(MonoObject* self) { return Self(self).GetCullingMode(); }
void SetCullingMode(MonoObject* self, int mode) { Self(self).SetCullingMode(mode); }
float GetSpeed(MonoObject* self) { return Self(self).GetSpeed(); }
void SetSpeed(MonoObject* self, float speed) { Self(self).SetSpeed(speed); }
float GetGravityWeight(MonoObject* self) { return Self(self).GetGravityWeight(); }
float GetPivotWeight(MonoObject* self) { return Self(self).GetPivotWeight(); }
bool GetRootControlledByCurves(MonoObject* self) { return Self(self).IsRootPositionOrRotationControlledByCurves(); }
void SetFeetPivotActive(MonoObject* self, float value) { Self(self).SetFeetPivotActive(value); }
void SetStabilizeFeet(MonoObject* self, bool value) { Self(self).SetStabilizeFeet(value); }
void SetLayersAffectMassCenter(MonoObject* self, bool value) { Self(self).SetLayersAffectMassCenter(value); }
MonoObject* GetController(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetRuntimeAnimatorController()); }
void SetController(MonoObject* self, MonoObject* controller)
{
    Animator& animator = Self(self);
    Object* native = controller != nullptr ? Scripting::GetNativeOrRaise<Object>(controller) : nullptr;
    animator.SetRuntimeAnimatorController(native != nullptr && native->IsDerivedFrom(CLASS_ID(RuntimeAnimatorController))
                                              ? static_cast<RuntimeAnimatorController*>(native)
                                              : nullptr);
}
MonoObject* GetAvatar(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetAvatar()); }
void SetAvatar(MonoObject* self, MonoObject* avatar)
{
    Animator& animator = Self(self);
    Object* native = avatar != nullptr ? Scripting::GetNativeOrRaise<Object>(avatar) : nullptr;
    animator.SetAvatar(native != nullptr && native->IsDerivedFrom(CLASS_ID(Avatar)) ? static_cast<Avatar*>(native) : nullptr);
}
bool GetHasTransformHierarchy(MonoObject* self) { return Self(self).GetHasTransformHierarchy(); }
bool GetAllowConstantSampling(MonoObject* self) { return Self(self).GetAllowConstantClipSamplingOptimization(); }
void SetAllowConstantSampling(MonoObject* self, bool value) { Self(self).SetAllowConstantClipSamplingOptimization(value); }
MonoObject* GetAvatarRoot(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetAvatarRoot()); }
MonoObject* GetBoneTransform(MonoObject* self, int humanBone)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetBoneTransform(humanBone));
}
bool IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // A null or destroyed transform is no bone.
    Object* object = transform != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(transform)) : nullptr;
    const bool isTransform = object != nullptr && object->IsDerivedFrom(CLASS_ID(Transform));
    return Self(self).IsBoneTransform(isTransform ? static_cast<Transform*>(object) : nullptr);
}
void ApplyBuiltinRootMotion(MonoObject* self) { Self(self).ApplyBuiltinRootMotion(); }
bool GetLogWarnings(MonoObject* self) { return Self(self).GetLogWarnings(); }
void SetLogWarnings(MonoObject* self, bool value) { Self(self).SetLogWarnings(value); }
bool GetFireEvents(MonoObject* self) { return Self(self).GetFireEvents(); }
void SetFireEvents(MonoObject* self, bool value) { Self(self).SetFireEvents(value); }

// ---- IK (the static forms take the animator first)
void GetIKPosition(MonoObject* self, int goal, Vector3f* out) { *out = Self(self).GetIKPosition(goal); }
void SetIKPosition(MonoObject* self, int goal, const Vector3f* value) { Self(self).SetIKPosition(goal, *value); }
void GetIKRotation(MonoObject* self, int goal, Quaternionf* out) { *out = Self(self).GetIKRotation(goal); }
void SetIKRotation(MonoObject* self, int goal, const Quaternionf* value) { Self(self).SetIKRotation(goal, *value); }
float GetIKPositionWeight(MonoObject* self, int goal) { return Self(self).GetIKPositionWeight(goal); }
void SetIKPositionWeight(MonoObject* self, int goal, float value) { Self(self).SetIKPositionWeight(goal, value); }
float GetIKRotationWeight(MonoObject* self, int goal) { return Self(self).GetIKRotationWeight(goal); }
void SetIKRotationWeight(MonoObject* self, int goal, float value) { Self(self).SetIKRotationWeight(goal, value); }
void GetIKHintPosition(MonoObject* self, int hint, Vector3f* out) { *out = Self(self).GetIKHintPosition(hint); }
void SetIKHintPosition(MonoObject* self, int hint, const Vector3f* value) { Self(self).SetIKHintPosition(hint, *value); }
float GetIKHintPositionWeight(MonoObject* self, int hint) { return Self(self).GetIKHintPositionWeight(hint); }
void SetIKHintPositionWeight(MonoObject* self, int hint, float value) { Self(self).SetIKHintPositionWeight(hint, value); }
void SetLookAtPosition(MonoObject* self, const Vector3f* value) { Self(self).SetLookAtPosition(*value); }
// The clamp weight has no place in the human pose.
void SetLookAtWeight(MonoObject* self, float weight, float body, float head, float eyes, float)
{
    Self(self).SetLookAtWeight(weight, body, head, eyes);
}
void SetBoneLocalRotation(MonoObject* self, int bone, const Quaternionf* value) { Self(self).SetBoneLocalRotation(bone, *value); }
bool CheckIfInIKPass(MonoObject* self) { return Self(self).CheckIfInIKPass(); }

// ---- target matching
struct MatchTargetWeightMask
{
    Vector3f position;
    float rotation;
};
static_assert(sizeof(MatchTargetWeightMask) == 16);
void MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int target, const MatchTargetWeightMask* mask,
                 float start, float end)
{
    Self(self).MatchTarget(*position, *rotation, target, mask->position, mask->rotation, start, end);
}
void InterruptMatchTarget(MonoObject* self, bool complete) { Self(self).InterruptMatchTarget(complete); }
bool IsMatchingTarget(MonoObject* self) { return Self(self).IsMatchingTarget(); }
void SetTarget(MonoObject* self, int target, float normalizedTime) { Self(self).SetTarget(target, normalizedTime); }

// ---- recorder and frames
void StartRecording(MonoObject* self, int frameCount) { Self(self).StartRecording(frameCount); }
void StopRecording(MonoObject* self) { Self(self).StopRecording(); }
void StartPlayback(MonoObject* self) { Self(self).StartPlayback(); }
void StopPlayback(MonoObject* self) { Self(self).StopPlayback(); }
float GetPlaybackTime(MonoObject* self) { return Self(self).GetPlaybackTime(); }
void SetPlaybackTime(MonoObject* self, float time) { Self(self).SetPlaybackTime(time); }
float GetRecorderStartTime(MonoObject* self) { return Self(self).GetRecorderStartTime(); }
float GetRecorderStopTime(MonoObject* self) { return Self(self).GetRecorderStopTime(); }
void SetRecorderTime(MonoObject* self, float) { Self(self); }
int GetRecorderMode(MonoObject* self) { return Self(self).GetRecorderMode(); }
MonoString* GetStats(MonoObject* self) { return scripting_string_new(Self(self).GetStats().c_str()); }
void Rebind(MonoObject* self) { Self(self).Rebind(); }
void Update(MonoObject* self, float deltaTime) { Self(self).Update(deltaTime); }

// ---- AnimatorUtility and AnimationClip.SampleAnimation
Velka::GameObject& GameObjectOf(MonoObject* go) { return *Scripting::GetNativeOrRaise<Velka::GameObject>(go); }
void Optimize(MonoObject* go, MonoArray* exposed)
{
    Velka::GameObject& gameObject = GameObjectOf(go);
    std::vector<VelkaStr> paths;
    const int count = exposed != nullptr ? scripting_array_length(exposed) : 0;
    for (int i = 0; i < count; ++i)
        paths.push_back(Str(reinterpret_cast<MonoString*>(scripting_array_get_object(exposed, i))));
    std::vector<const char*> pointers;
    for (const VelkaStr& path : paths)
        pointers.push_back(path.c_str());
    OptimizeTransformHierarchy(gameObject, pointers.data(), int(pointers.size()));
}
void Deoptimize(MonoObject* go) { DeoptimizeTransformHierarchy(GameObjectOf(go)); }
void SampleAnimation(MonoObject* self, MonoObject* go, float time)
{
    AnimationClip& clip = *Scripting::GetNativeOrRaise<AnimationClip>(self);
    SampleAnimationClip(GameObjectOf(go), clip, time, clip.GetWrapMode());
}
} // namespace animatorbindings

void RegisterAnimatorInternalCalls()
{
    using namespace animatorbindings;
    auto reg = [](const char* name, auto function) {
        RegisterInternalCall((std::string("VelkaEngine.Animator::") + name).c_str(), function);
    };
    reg("SetFloatString", &SetFloatString);
    reg("SetFloatID", &SetFloatID);
    reg("GetFloatString", &GetFloatString);
    reg("GetFloatID", &GetByID<float, &Animator::GetFloatID>);
    reg("SetBoolString", &SetBoolString);
    reg("SetBoolID", &SetBoolID);
    reg("GetBoolString", &GetBoolString);
    reg("GetBoolID", &GetByID<bool, &Animator::GetBoolID>);
    reg("SetIntegerString", &SetIntegerString);
    reg("SetIntegerID", &SetIntegerID);
    reg("GetIntegerString", &GetIntegerString);
    reg("GetIntegerID", &GetByID<SInt32, &Animator::GetIntegerID>);
    reg("SetTriggerString", &SetTriggerString);
    reg("SetTriggerID", &SetTriggerID);
    reg("ResetTriggerString", &ResetTriggerString);
    reg("ResetTriggerID", &ResetTriggerID);
    reg("IsParameterControlledByCurveString", &ControlledByCurveString);
    reg("IsParameterControlledByCurveID", &ControlledByCurveID);
    reg("SetFloatStringDamp", &SetFloatStringDamp);
    reg("SetFloatIDDamp", &SetFloatIDDamp);
    reg("get_parameters", &GetParameters);
    reg("get_parameterCount", &GetParameterCount);
    reg("StringToHash", &StringToHash);
    reg("get_layerCount", &GetLayerCount);
    reg("GetLayerName", &GetLayerName);
    reg("GetLayerIndex", &GetLayerIndex);
    reg("GetLayerWeight", &GetLayerWeight);
    reg("SetLayerWeight", &SetLayerWeight);
    reg("INTERNAL_GetCurrentAnimatorStateInfo", &GetCurrentStateInfo);
    reg("INTERNAL_GetNextAnimatorStateInfo", &GetNextStateInfo);
    reg("INTERNAL_GetAnimatorTransitionInfo", &GetTransitionInfo);
    reg("GetCurrentAnimatorClipInfo", &GetCurrentClipInfo);
    reg("GetNextAnimatorClipInfo", &GetNextClipInfo);
    reg("IsInTransition", &IsInTransition);
    reg("HasState", &HasState);
    reg("ResolveHash", &ResolveHash);
    reg("Play", &Play);
    reg("PlayInFixedTime", &PlayInFixedTime);
    reg("CrossFade", &CrossFade);
    reg("CrossFadeInFixedTime", &CrossFadeInFixedTime);
    reg("GetBehaviour", &GetBehaviour);
    reg("InternalGetBehaviours", &GetBehaviours);
    reg("get_isOptimizable", &IsOptimizable);
    reg("get_isHuman", &IsHuman);
    reg("get_hasRootMotion", &HasRootMotion);
    reg("get_humanScale", &GetHumanScale);
    reg("get_isInitialized", &IsInitialized);
    reg("get_leftFeetBottomHeight", &GetLeftFeetBottomHeight);
    reg("get_rightFeetBottomHeight", &GetRightFeetBottomHeight);
    reg("INTERNAL_get_deltaPosition", &GetOut<Vector3f, &Animator::GetDeltaPosition>);
    reg("INTERNAL_get_deltaRotation", &GetOut<Quaternionf, &Animator::GetDeltaRotation>);
    reg("INTERNAL_get_velocity", &GetOut<Vector3f, &Animator::GetVelocity>);
    reg("INTERNAL_get_angularVelocity", &GetOut<Vector3f, &Animator::GetAngularVelocity>);
    reg("INTERNAL_get_rootPosition", &GetOut<Vector3f, &Animator::GetRootPosition>);
    reg("INTERNAL_set_rootPosition", &SetRef<Vector3f, &Animator::SetRootPosition>);
    reg("INTERNAL_get_rootRotation", &GetOut<Quaternionf, &Animator::GetRootRotation>);
    reg("INTERNAL_set_rootRotation", &SetRef<Quaternionf, &Animator::SetRootRotation>);
    reg("INTERNAL_get_bodyPosition", &GetOut<Vector3f, &Animator::GetBodyPosition>);
    reg("INTERNAL_set_bodyPosition", &SetRef<Vector3f, &Animator::SetBodyPosition>);
    reg("INTERNAL_get_bodyRotation", &GetOut<Quaternionf, &Animator::GetBodyRotation>);
    reg("INTERNAL_set_bodyRotation", &SetRef<Quaternionf, &Animator::SetBodyRotation>);
    reg("get_applyRootMotion", &GetApplyRootMotion);
    reg("set_applyRootMotion", &SetApplyRootMotion);
    reg("get_linearVelocityBlending", &GetLinearVelocityBlending);
    reg("set_linearVelocityBlending", &SetLinearVelocityBlending);
    reg("get_updateMode", &GetUpdateMode);
    reg("set_updateMode", &SetUpdateMode);
    reg("get_cullingMode", &GetCullingMode);
    reg("set_cullingMode", &SetCullingMode);
    reg("get_speed", &GetSpeed);
    reg("set_speed", &SetSpeed);
    reg("get_gravityWeight", &GetGravityWeight);
    reg("get_pivotWeight", &GetPivotWeight);
    reg("get_isRootPositionOrRotationControlledByCurves", &GetRootControlledByCurves);
    reg("set_feetPivotActive", &SetFeetPivotActive);
    reg("set_stabilizeFeet", &SetStabilizeFeet);
    reg("set_layersAffectMassCenter", &SetLayersAffectMassCenter);
    reg("get_runtimeAnimatorController", &GetController);
    reg("set_runtimeAnimatorController", &SetController);
    reg("get_avatar", &GetAvatar);
    reg("set_avatar", &SetAvatar);
    reg("get_hasTransformHierarchy", &GetHasTransformHierarchy);
    reg("get_allowConstantClipSamplingOptimization", &GetAllowConstantSampling);
    reg("set_allowConstantClipSamplingOptimization", &SetAllowConstantSampling);
    reg("get_avatarRoot", &GetAvatarRoot);
    reg("GetBoneTransform", &GetBoneTransform);
    reg("IsBoneTransform", &IsBoneTransform);
    reg("ApplyBuiltinRootMotion", &ApplyBuiltinRootMotion);
    reg("get_logWarnings", &GetLogWarnings);
    reg("set_logWarnings", &SetLogWarnings);
    reg("get_fireEvents", &GetFireEvents);
    reg("set_fireEvents", &SetFireEvents);
    reg("INTERNAL_CALL_GetIKPositionInternal", &GetIKPosition);
    reg("INTERNAL_CALL_SetIKPositionInternal", &SetIKPosition);
    reg("INTERNAL_CALL_GetIKRotationInternal", &GetIKRotation);
    reg("INTERNAL_CALL_SetIKRotationInternal", &SetIKRotation);
    reg("GetIKPositionWeightInternal", &GetIKPositionWeight);
    reg("SetIKPositionWeightInternal", &SetIKPositionWeight);
    reg("GetIKRotationWeightInternal", &GetIKRotationWeight);
    reg("SetIKRotationWeightInternal", &SetIKRotationWeight);
    reg("INTERNAL_CALL_GetIKHintPositionInternal", &GetIKHintPosition);
    reg("INTERNAL_CALL_SetIKHintPositionInternal", &SetIKHintPosition);
    reg("GetHintWeightPositionInternal", &GetIKHintPositionWeight);
    reg("SetIKHintPositionWeightInternal", &SetIKHintPositionWeight);
    reg("INTERNAL_CALL_SetLookAtPositionInternal", &SetLookAtPosition);
    reg("SetLookAtWeightInternal", &SetLookAtWeight);
    reg("INTERNAL_CALL_SetBoneLocalRotationInternal", &SetBoneLocalRotation);
    reg("CheckIfInIKPassInternal", &CheckIfInIKPass);
    reg("INTERNAL_CALL_MatchTarget", &MatchTarget);
    reg("InterruptMatchTarget", &InterruptMatchTarget);
    reg("get_isMatchingTarget", &IsMatchingTarget);
    reg("SetTarget", &SetTarget);
    reg("INTERNAL_get_targetPosition", &GetOut<Vector3f, &Animator::GetTargetPosition>);
    reg("INTERNAL_get_targetRotation", &GetOut<Quaternionf, &Animator::GetTargetRotation>);
    reg("StartRecording", &StartRecording);
    reg("StopRecording", &StopRecording);
    reg("StartPlayback", &StartPlayback);
    reg("StopPlayback", &StopPlayback);
    reg("get_playbackTime", &GetPlaybackTime);
    reg("set_playbackTime", &SetPlaybackTime);
    reg("get_recorderStartTime", &GetRecorderStartTime);
    reg("set_recorderStartTime", &SetRecorderTime);
    reg("get_recorderStopTime", &GetRecorderStopTime);
    reg("set_recorderStopTime", &SetRecorderTime);
    reg("get_recorderMode", &GetRecorderMode);
    reg("GetStats", &GetStats);
    reg("Rebind", &Rebind);
    reg("Update", &Update);
    RegisterInternalCall("VelkaEngine.AnimatorUtility::OptimizeTransformHierarchy", &animatorbindings::Optimize);
    RegisterInternalCall("VelkaEngine.AnimatorUtility::DeoptimizeTransformHierarchy", &animatorbindings::Deoptimize);
    RegisterInternalCall("VelkaEngine.AnimationClip::SampleAnimation", &animatorbindings::SampleAnimation);
}
