// The internal calls of the scripts' Animator and AnimatorClipInfo (one
// table) and of AnimatorUtility, and AnimationClip.SampleAnimation. Each
// raises the null-reference exception when the managed object has no native
// object; failed parameter calls are reported as the animator reports them.
// Values that are not finite never reach the evaluation: a setter given one
// stores nothing and the first such call logs a warning.
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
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
// Turns the managed object into its native animator and returns a reference, so callers have no
// null to test. The entry points that also check their values call it on their own line first: a
// script object without a native animator then raises even when the value would have been refused,
// and no warning is logged in its place.
Animator& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Animator>(self); }
// A null managed string becomes an empty VelkaStr, so callers can take c_str() of the result
// without a test. They do so on the temporary inside the call expression, which keeps the
// characters alive until the native call returns; a pointer kept longer than that would dangle.
VelkaStr Str(MonoString* s) { return s != nullptr ? scripting_cpp_string_for(s) : VelkaStr(); }

// Says once for the whole run that a script value was ignored, whichever
// call refused it first; false.
bool RefuseNonFinite()
{
    // One flag serves all the checks in this file, so a bad speed reported first silences a later
    // bad IK position. It is atomic because parameter calls may come from other threads.
    static std::atomic<bool> s_Reported{false};
    // exchange hands back the old value, so exactly one caller sees false and logs, even when two
    // threads refuse a value at the same moment. A separate load and store could let both log.
    if (!s_Reported.exchange(true))
        WarningString("Animator: a value that is not finite was given to a script call and ignored.");
    // The constant false lets callers write the refusal as the last operand of an "or", or return
    // it directly as the result of the check.
    return false;
}

// Takes several floats at once so that a call with more than one number is accepted or refused as
// a whole. The work is done by AnimationScriptValuesFinite further down, which uses the same
// one-time warning.
bool Finite(std::initializer_list<float> values) { return AnimationScriptValuesFinite(values); }
// The warning helper runs only when IsFinite fails, because the "or" stops at a true left side.
// Its false then becomes the result, so one expression both tests and reports.
bool Finite(const Vector3f& v) { return IsFinite(v) || RefuseNonFinite(); }
// Only finiteness is asked for here. This helper does not normalize the rotation, so the setters
// pass on the quaternion just as the script gave it.
bool Finite(const Quaternionf& q) { return IsFinite(q) || RefuseNonFinite(); }

// ---- parameters
void SetFloatString(MonoObject* self, MonoString* name, float value)
{
    // Resolved before the value is looked at, so that a missing native animator raises whatever
    // the value is.
    Animator& animator = Self(self);
    if (Finite({value}))
        animator.SetFloatString(Str(name).c_str(), value);
}
// An integer has no NaN or infinity, so the value goes straight through. The String forms of the
// animator report a failure under the parameter's name themselves, which is why no status is
// handled here, unlike in the ID forms below.
void SetIntegerString(MonoObject* self, MonoString* name, int value) { Self(self).SetIntegerString(Str(name).c_str(), value); }
void SetBoolString(MonoObject* self, MonoString* name, bool value) { Self(self).SetBoolString(Str(name).c_str(), value); }
// A trigger call carries only the name, so there is nothing to check but the animator itself. The
// ID form below differs in that it has to pass the returned status on for reporting.
void SetTriggerString(MonoObject* self, MonoString* name) { Self(self).SetTriggerString(Str(name).c_str()); }
void ResetTriggerString(MonoObject* self, MonoString* name) { Self(self).ResetTriggerString(Str(name).c_str()); }
// The String getters return the value directly and leave the reporting of an unknown name or wrong
// type to the animator. The ID getters use an out parameter and a status instead, see GetByID.
float GetFloatString(MonoObject* self, MonoString* name) { return Self(self).GetFloatString(Str(name).c_str()); }
int GetIntegerString(MonoObject* self, MonoString* name) { return Self(self).GetIntegerString(Str(name).c_str()); }
bool GetBoolString(MonoObject* self, MonoString* name) { return Self(self).GetBoolString(Str(name).c_str()); }
bool ControlledByCurveString(MonoObject* self, MonoString* name)
{
    return Self(self).IsParameterControlledByCurveString(Str(name).c_str());
}
// Damped form of the float setter. All three numbers feed one computation, so a single bad one
// refuses the call: with value 1, dampTime 0.1 and a NaN deltaTime the parameter keeps what it
// had.
void SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime)
{
    Animator& animator = Self(self);
    if (Finite({value, dampTime, deltaTime}))
        animator.SetFloatStringDamp(Str(name).c_str(), value, dampTime, deltaTime);
}

// The script holds the name hash as a signed int, and the cast restores the unsigned hash bit for
// bit: -1 becomes 4294967295. The status is reported with a null name, which makes the animator
// name the parameter as "Hash <id>".
void SetFloatID(MonoObject* self, int id, float value)
{
    Animator& animator = Self(self);
    // A refused value skips the setter and the report together, so the script sees the non-finite
    // warning at most, not a parameter error as well.
    if (Finite({value}))
        animator.ReportParameterStatus(animator.SetFloatID(UInt32(id), value), nullptr, UInt32(id));
}
// The setter runs first, as an argument of the report, and its status bits go straight into
// ReportParameterStatus. Dropping the outer call would still set the value but lose the message
// about an unknown or mistyped parameter.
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
// Follows the pattern of the other ID setters: the status of setting the trigger is what gets
// reported, so an unknown ID shows up in the log rather than being lost.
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
// The same three-number check as in the String form, followed by the status report of the ID
// forms. A refused call therefore changes no parameter and reports no status.
void SetFloatIDDamp(MonoObject* self, int id, float value, float dampTime, float deltaTime)
{
    Animator& animator = Self(self);
    if (Finite({value, dampTime, deltaTime}))
        animator.ReportParameterStatus(animator.SetFloatIDDamp(UInt32(id), value, dampTime, deltaTime), nullptr, UInt32(id));
}
// One body for the float, bool and integer getters; the getter is a template argument, so each
// entry in the table below gets its own plain function with the signature the script side calls. A
// new parameter type needs only another instantiation there.
template<class Value, int (Animator::*Get)(UInt32, Value&)>
Value GetByID(MonoObject* self, int id)
{
    Animator& animator = Self(self);
    // Value-initialized to 0 or false, which is what the script receives when the getter fails
    // without writing anything.
    Value value{};
    // The getter is evaluated as an argument, so value is filled in before the report is made and
    // before it is returned. A failed read is reported but does not stop the call: the script
    // still gets a value back.
    animator.ReportParameterStatus((animator.*Get)(UInt32(id), value), nullptr, UInt32(id));
    return value;
}
// The null name asks for the report by "Hash <id>", since a caller with an ID has no text to show.
bool ControlledByCurveID(MonoObject* self, int id) { return Self(self).IsParameterControlledByCurve(UInt32(id), nullptr); }
// Needs no animator, so it takes no self and cannot raise for a missing one. The unsigned hash is
// returned as int, and the ID calls cast it back: 0x80000000 goes out as -2147483648 and comes in
// again as 2147483648.
int StringToHash(MonoString* name) { return int(Animator::StringToHash(Str(name).c_str())); }

// The animator builds a fresh vector of parameters for this call, which is then converted to a
// managed array. A script that changes the array therefore changes its own copy of the list, not
// the animator's.
MonoArray* GetParameters(MonoObject* self) { return AnimatorParametersToScripting(Self(self).GetParameters()); }
// Builds the whole parameter list just to take its size. A script loop that reads the count in its
// condition pays for that list on each step.
int GetParameterCount(MonoObject* self) { return int(Self(self).GetParameters().size()); }

// ---- layers and states
int GetLayerCount(MonoObject* self) { return Self(self).GetLayerCount(); }
// The name's temporary string lives until the end of the statement, long enough for
// scripting_string_new to read the characters from c_str().
MonoString* GetLayerName(MonoObject* self, int layer) { return scripting_string_new(Self(self).GetLayerName(layer).c_str()); }
int GetLayerIndex(MonoObject* self, MonoString* name) { return Self(self).GetLayerIndex(Str(name).c_str()); }
// Cleared (0) without a controller.
float GetLayerWeight(MonoObject* self, int layer)
{
    Animator& animator = Self(self);
    // The controller test comes first, so without a controller playable of its own the animator is
    // not asked about the layer and the script reads 0, whatever index it passed.
    return animator.GetControllerPlayable() != nullptr ? animator.GetLayerWeight(layer) : 0.0f;
}
// The check is for finiteness alone. A weight such as 1.5 or -0.2 passes through here unchanged,
// as does the layer index, so a limit on either belongs in the animator.
void SetLayerWeight(MonoObject* self, int layer, float weight)
{
    Animator& animator = Self(self);
    if (Finite({weight}))
        animator.SetLayerWeight(layer, weight);
}
// The native call returns whether it filled the record, but the script signature has no room for
// that. The record starts cleared, so a call that finds no state and writes nothing gives the
// script zeros instead of stack contents.
AnimatorStateInfo GetCurrentStateInfo(MonoObject* self, int layer)
{
    AnimatorStateInfo info{};
    Self(self).GetCurrentAnimatorStateInfo(layer, info);
    return info;
}
AnimatorStateInfo GetNextStateInfo(MonoObject* self, int layer)
{
    // Cleared first for the same reason as the current state. It matters more here, because
    // outside a transition a layer has no next state to describe.
    AnimatorStateInfo info{};
    Self(self).GetNextAnimatorStateInfo(layer, info);
    return info;
}
AnimatorTransitionInfo GetTransitionInfo(MonoObject* self, int layer)
{
    // The bool result is dropped here too, so a cleared record is how the script learns that there
    // was no transition to read.
    AnimatorTransitionInfo info{};
    Self(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}

// Shared body of the current and next clip queries; the flag picks the side. The pairs are a
// clip's instance ID and its weight.
MonoArray* ClipInfos(MonoObject* self, int layer, bool current)
{
    // Starts empty and is handed on whatever the query found, so a layer without clips goes
    // through the same conversion as one with clips. ClipInstanceToScriptingObject, at the end of
    // this namespace, turns a clip's instance ID into its script object.
    std::vector<std::pair<int, float>> clips;
    Self(self).GetAnimatorClipInfo(layer, current, clips);
    return AnimatorClipInfosToScripting(clips);
}
MonoArray* GetCurrentClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, true); }
MonoArray* GetNextClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, false); }
bool IsInTransition(MonoObject* self, int layer) { return Self(self).IsInTransition(layer); }
// The state arrives as the signed form of its name hash, as parameter IDs do, and is cast back
// before the lookup. Without the cast, hashes of 0x80000000 and above would rest on an implicit
// conversion.
bool HasState(MonoObject* self, int layer, int state) { return Self(self).HasState(layer, UInt32(state)); }
MonoString* ResolveHash(MonoObject* self, int hash) { return scripting_string_new(Self(self).ResolveHash(UInt32(hash)).c_str()); }
// The state is a hash made by StringToHash, not an index, hence the cast. The layer goes on
// unchanged, so what an out-of-range index means is decided by the animator alone.
void Play(MonoObject* self, int state, int layer, float normalizedTime) { Self(self).Play(UInt32(state), layer, normalizedTime); }
void PlayInFixedTime(MonoObject* self, int state, int layer, float fixedTime)
{
    Self(self).PlayInFixedTime(UInt32(state), layer, fixedTime);
}
void CrossFade(MonoObject* self, int state, float duration, int layer, float normalizedTime)
{
    Self(self).CrossFade(UInt32(state), duration, layer, normalizedTime);
}
// Differs from CrossFade only in the native method it calls, which reads the start as a fixed time
// instead of a normalized one. Both are plain floats, so swapping the two methods would compile
// without a word.
void CrossFadeInFixedTime(MonoObject* self, int state, float duration, int layer, float fixedTime)
{
    Self(self).CrossFadeInFixedTime(UInt32(state), duration, layer, fixedTime);
}

// ---- behaviours
MonoClass* BehaviourType(MonoObject* type)
{
    // Checked here because both behaviour queries need a class to compare with. The exception
    // carries the argument's name, so a script author sees which argument was null.
    if (type == nullptr)
        Scripting::RaiseNullException("type");
    return scripting_class_from_systemtype(type);
}
MonoObject* GetBehaviour(MonoObject* self, MonoObject* type)
{
    // The animator is resolved before the type is converted. When both are missing, the exception
    // is the one for the animator, in both behaviour queries.
    Animator& animator = Self(self);
    return Scripting::ScriptingWrapperFor(animator.GetBehaviour(BehaviourType(type)));
}
// An array of type itself; a behaviour without a managed object raises.
MonoArray* GetBehaviours(MonoObject* self, MonoObject* type)
{
    Animator& animator = Self(self);
    // The class has two uses: it selects the behaviours, derived ones included, and it is the
    // element type of the returned array. Asking for a base class thus gives an array of the base
    // class that may hold derived objects.
    MonoClass* klass = BehaviourType(type);
    std::vector<MonoObject*> wrappers;
    // The animator answers with instance IDs in the order of its controller playables, and the
    // wrappers are added in that same order, so the script's array keeps it.
    for (int id : animator.GetBehaviours(klass))
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperForInstanceID(id);
        // All or nothing: if the second of three behaviours has no script object, the call raises
        // and the script gets no array, rather than one with a hole or with two entries.
        if (wrapper == nullptr)
            Scripting::RaiseNullException("The state machine behaviour has no script object");
        wrappers.push_back(wrapper);
    }
    // With no behaviour found the count is 0 and data() may be null. The script is then given an
    // array made for zero elements, still of the requested class.
    return scripting_array_from_objects(wrappers.data(), int(wrappers.size()), klass);
}

// ---- root motion, body and settings
template<class T, T (Animator::*Get)() const>
void GetOut(MonoObject* self, T* out)
{
    *out = (Self(self).*Get)();
}
// Setter counterpart of GetOut for values passed by pointer, used for the root and body position
// and rotation. The native setter is a template argument, so the pointer test and the finiteness
// check are written once for all four.
template<class T, void (Animator::*Set)(const T&)>
void SetRef(MonoObject* self, const T* value)
{
    Animator& animator = Self(self);
    // The order matters: the null test must precede the dereference. A null pointer is ignored
    // without a warning, because the "and" stops before Finite runs; a value with a NaN component
    // is ignored and may log.
    if (value != nullptr && Finite(*value))
        (animator.*Set)(*value);
}
// Calls the setter only on a real change, so writing a property its own value has no effect at
// all. The getter and setter given must belong to the same setting: with a mismatched pair a
// needed write could be skipped.
template<bool (Animator::*Get)() const, void (Animator::*Set)(bool)>
void StoreIfDifferent(MonoObject* self, bool value)
{
    Animator& animator = Self(self);
    if ((animator.*Get)() != value)
        (animator.*Set)(value);
}
// Transforms are never driven from outside the animator here.
bool IsControlled(MonoObject* self, MonoObject*)
{
    // The result is not used. The call is there so that this query raises for a missing native
    // animator like the others do, although the answer is the same for all animators.
    Self(self);
    return false;
}
bool IsOptimizable(MonoObject* self) { return Self(self).IsOptimizable(); }
bool IsHuman(MonoObject* self) { return Self(self).IsHuman(); }
bool HasRootMotion(MonoObject* self) { return Self(self).HasRootMotion(); }
// 0 without a human avatar.
float GetHumanScale(MonoObject* self)
{
    Animator& animator = Self(self);
    // Changes the native answer, which is 1 when there is no avatar. Scripts get 0 for a missing
    // avatar and for a generic one alike, and the avatar's scale only for a humanoid.
    return animator.IsHuman() ? animator.GetHumanScale() : 0.0f;
}
bool IsInitialized(MonoObject* self) { return Self(self).IsInitialized(); }
// The native method takes a flag for the side, true meaning left. This and the next function exist
// because the script has one property per foot.
float GetLeftFeetBottomHeight(MonoObject* self) { return Self(self).GetFeetBottomHeight(true); }
float GetRightFeetBottomHeight(MonoObject* self) { return Self(self).GetFeetBottomHeight(false); }
bool GetApplyRootMotion(MonoObject* self) { return Self(self).GetApplyRootMotion(); }
// A script often sets this in each frame; going through StoreIfDifferent makes the repeated write
// of an unchanged value a read only.
void SetApplyRootMotion(MonoObject* self, bool value)
{
    StoreIfDifferent<&Animator::GetApplyRootMotion, &Animator::SetApplyRootMotion>(self, value);
}
bool GetLinearVelocityBlending(MonoObject* self) { return Self(self).GetLinearVelocityBlending(); }
void SetLinearVelocityBlending(MonoObject* self, bool value)
{
    StoreIfDifferent<&Animator::GetLinearVelocityBlending, &Animator::SetLinearVelocityBlending>(self, value);
}
int GetUpdateMode(MonoObject* self) { return Self(self).GetUpdateMode(); }
// Not put through StoreIfDifferent, which handles bools. The mode is handed on as a plain int, so
// whatever a change of mode requires, such as joining other update phases, is up to the animator's
// own setter.
void SetUpdateMode(MonoObject* self, int mode) { Self(self).SetUpdateMode(mode); }
int GetCullingMode(MonoObject* self) { return Self(self).GetCullingMode(); }
void SetCullingMode(MonoObject* self, int mode) { Self(self).SetCullingMode(mode); }
float GetSpeed(MonoObject* self) { return Self(self).GetSpeed(); }
void SetSpeed(MonoObject* self, float speed)
{
    Animator& animator = Self(self);
    // Zero and negative speeds are finite and pass. Only NaN and the infinities stop here, and the
    // animator then keeps the speed it had.
    if (Finite({speed}))
        animator.SetSpeed(speed);
}
float GetGravityWeight(MonoObject* self) { return Self(self).GetGravityWeight(); }
float GetPivotWeight(MonoObject* self) { return Self(self).GetPivotWeight(); }
bool GetRootControlledByCurves(MonoObject* self) { return Self(self).IsRootPositionOrRotationControlledByCurves(); }
// The humanoid settings read 0 or false while not initialized.
float GetFeetPivotActive(MonoObject* self)
{
    Animator& animator = Self(self);
    // IsInitialized tests the avatar output and the value binding, not the avatar input read here.
    // The line relies on the animator creating and clearing these together, so code that frees the
    // input alone, or earlier than the other two, would break this getter and the two after it.
    return animator.IsInitialized() ? animator.GetAvatarInput()->m_FeetPivotActive : 0.0f;
}
bool GetStabilizeFeet(MonoObject* self)
{
    Animator& animator = Self(self);
    // The "and" guards the pointer: the avatar input is not read unless the animator is
    // initialized, and the short circuit itself supplies the false.
    return animator.IsInitialized() && animator.GetAvatarInput()->m_StabilizeFeet;
}
bool GetLayersAffectMassCenter(MonoObject* self)
{
    Animator& animator = Self(self);
    return animator.IsInitialized() && animator.GetAvatarInput()->m_LayersAffectMassCenter;
}
void GetPivotPosition(MonoObject* self, Vector3f* out)
{
    Animator& animator = Self(self);
    // Null stands for both cases without a pivot, an animator that is not initialized and one
    // without avatar memory. The next line then needs one test, and the output is written either
    // way, so the script's variable is not left as it was.
    const AvatarMemory* memory = animator.IsInitialized() ? animator.GetAvatarMemory() : nullptr;
    *out = memory != nullptr ? Vector3f(memory->m_Pivot.x, memory->m_Pivot.y, memory->m_Pivot.z) : Vector3f(0, 0, 0);
}
void SetFeetPivotActive(MonoObject* self, float value)
{
    Animator& animator = Self(self);
    // Checked before the animator decides whether it can store the value. A NaN is thus reported
    // even while the animator is not initialized and would ignore the call anyway.
    if (Finite({value}))
        animator.SetFeetPivotActive(value);
}
void SetStabilizeFeet(MonoObject* self, bool value) { Self(self).SetStabilizeFeet(value); }
void SetLayersAffectMassCenter(MonoObject* self, bool value) { Self(self).SetLayersAffectMassCenter(value); }
MonoObject* GetController(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetRuntimeAnimatorController()); }
void SetController(MonoObject* self, MonoObject* controller)
{
    Animator& animator = Self(self);
    // Null and destroyed are different here: a null controller is a valid request to remove the
    // current one, while a script object whose native side is gone raises. It is fetched as a
    // plain Object because its real class is tested only on the next line.
    Object* native = controller != nullptr ? Scripting::GetNativeOrRaise<Object>(controller) : nullptr;
    // The class test makes the static_cast valid and accepts derived controllers. An object of
    // some other class is treated like null and so clears the controller; it does not raise.
    animator.SetRuntimeAnimatorController(native != nullptr && native->IsDerivedFrom(CLASS_ID(RuntimeAnimatorController))
                                              ? static_cast<RuntimeAnimatorController*>(native)
                                              : nullptr);
}
MonoObject* GetAvatar(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetAvatar()); }
void SetAvatar(MonoObject* self, MonoObject* avatar)
{
    Animator& animator = Self(self);
    // Handles the avatar as SetController handles the controller: null removes it, a destroyed one
    // raises, and an object of another class counts as null.
    Object* native = avatar != nullptr ? Scripting::GetNativeOrRaise<Object>(avatar) : nullptr;
    animator.SetAvatar(native != nullptr && native->IsDerivedFrom(CLASS_ID(Avatar)) ? static_cast<Avatar*>(native) : nullptr);
}
bool GetHasTransformHierarchy(MonoObject* self) { return Self(self).GetHasTransformHierarchy(); }
bool GetAllowConstantSampling(MonoObject* self) { return Self(self).GetAllowConstantClipSamplingOptimization(); }
void SetAllowConstantSampling(MonoObject* self, bool value)
{
    // The same compare-then-store as for the other switches. hasTransformHierarchy has a getter
    // but no setter in the table, since scripts change it through the AnimatorUtility calls.
    StoreIfDifferent<&Animator::GetAllowConstantClipSamplingOptimization, &Animator::SetAllowConstantClipSamplingOptimization>(self, value);
}
MonoObject* GetAvatarRoot(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetAvatarRoot()); }
MonoObject* GetBoneTransform(MonoObject* self, int humanBone)
{
    // The bone index is not tested here, because the animator answers null for one that is out of
    // range or not mapped, as it does when it is not a humanoid.
    return Scripting::ScriptingWrapperFor(Self(self).GetBoneTransform(humanBone));
}
bool IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // A null or destroyed transform is no bone.
    Object* object = transform != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(transform)) : nullptr;
    // The object was looked up by instance ID instead of with GetNativeOrRaise, so a destroyed
    // transform ends up as null here and does not raise. The class test also keeps the cast on the
    // next line from being applied to some other kind of object.
    const bool isTransform = object != nullptr && object->IsDerivedFrom(CLASS_ID(Transform));
    // The animator is resolved last, but a missing one still raises, even when the transform given
    // is null. A null result of the checks above is passed on and the animator gives the answer.
    return Self(self).IsBoneTransform(isTransform ? static_cast<Transform*>(object) : nullptr);
}
void ApplyBuiltinRootMotion(MonoObject* self) { Self(self).ApplyBuiltinRootMotion(); }
bool GetLogWarnings(MonoObject* self) { return Self(self).GetLogWarnings(); }
// These two settings start as true in the animator, so the first write that reaches the setter is
// normally the one that turns them off.
void SetLogWarnings(MonoObject* self, bool value) { StoreIfDifferent<&Animator::GetLogWarnings, &Animator::SetLogWarnings>(self, value); }
bool GetFireEvents(MonoObject* self) { return Self(self).GetFireEvents(); }
void SetFireEvents(MonoObject* self, bool value) { StoreIfDifferent<&Animator::GetFireEvents, &Animator::SetFireEvents>(self, value); }

// ---- IK (the setters of value types are static and take the animator first)
Vector3f GetIKPosition(MonoObject* self, int goal) { return Self(self).GetIKPosition(goal); }
void SetIKPosition(MonoObject* self, int goal, const Vector3f* value)
{
    Animator& animator = Self(self);
    // Finiteness is tested before the animator looks at whether an IK pass is running. A bad
    // position outside "OnAnimatorIK" can therefore use up the single warning, although the call
    // would have been ignored anyway.
    if (Finite(*value))
        animator.SetIKPosition(goal, *value);
}
Quaternionf GetIKRotation(MonoObject* self, int goal) { return Self(self).GetIKRotation(goal); }
void SetIKRotation(MonoObject* self, int goal, const Quaternionf* value)
{
    Animator& animator = Self(self);
    // The rotation is passed on as the script gave it. The conversion to the goal's own reference
    // happens in the animator, so none must be added here or it would be applied twice.
    if (Finite(*value))
        animator.SetIKRotation(goal, *value);
}
// Serves the position and rotation weights of the goals and the position weight of the hints,
// three table entries in all. They share the (index, weight) signature, and only the native setter
// differs.
template<void (Animator::*Set)(int, float)>
void SetGoalWeight(MonoObject* self, int goal, float value)
{
    Animator& animator = Self(self);
    // No limit to the range 0 to 1 is applied at this level, only the finiteness check, so a
    // weight of 2 goes on to the native setter as 2.
    if (Finite({value}))
        (animator.*Set)(goal, value);
}
float GetIKPositionWeight(MonoObject* self, int goal) { return Self(self).GetIKPositionWeight(goal); }
float GetIKRotationWeight(MonoObject* self, int goal) { return Self(self).GetIKRotationWeight(goal); }
Vector3f GetIKHintPosition(MonoObject* self, int hint) { return Self(self).GetIKHintPosition(hint); }
void SetIKHintPosition(MonoObject* self, int hint, const Vector3f* value)
{
    Animator& animator = Self(self);
    // The index counts hints (knees and elbows), not goals, though both run from 0 to 3. Mixing up
    // the two setters would compile and move the wrong joint.
    if (Finite(*value))
        animator.SetIKHintPosition(hint, *value);
}
float GetIKHintPositionWeight(MonoObject* self, int hint) { return Self(self).GetIKHintPositionWeight(hint); }
void SetLookAtPosition(MonoObject* self, const Vector3f* value)
{
    Animator& animator = Self(self);
    if (Finite(*value))
        animator.SetLookAtPosition(*value);
}
// The human pose keeps the clamp weight first, then the body, head and
// eyes weights, each scaled by the overall weight.
void SetLookAtWeight(MonoObject* self, float weight, float body, float head, float eyes, float clamp)
{
    Animator& animator = Self(self);
    // With weight 0.5, body 0.4, head 1, eyes 0.8 and clamp 0.6 the call below is
    // SetLookAtWeight(0.6, 0.2, 0.5, 0.4). The clamp goes first and unscaled, so an overall weight
    // of 0 clears the other three and leaves the clamp as given.
    if (Finite({weight, body, head, eyes, clamp}))
        animator.SetLookAtWeight(clamp, weight * body, weight * head, weight * eyes);
}
void SetBoneLocalRotation(MonoObject* self, int bone, const Quaternionf* value)
{
    Animator& animator = Self(self);
    // The animator itself ignores a bone without a skeleton node and a generic avatar, so only the
    // rotation is checked here and the bone index is passed as it came.
    if (Finite(*value))
        animator.SetBoneLocalRotation(bone, *value);
}
bool CheckIfInIKPass(MonoObject* self) { return Self(self).CheckIfInIKPass(); }

// ---- target matching
struct MatchTargetWeightMask
{
    // The script passes its own struct by pointer, so the order of these two fields is part of the
    // contract: three floats for the position weights, then one for the rotation weight.
    Vector3f position;
    float rotation;
};
// Three floats and one more make 4 * 4 = 16 bytes with no padding. The check catches an added
// field or a wider type, but not a swap of the two fields, which keeps the size.
static_assert(sizeof(MatchTargetWeightMask) == 16);
void MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int target, const MatchTargetWeightMask* mask,
                 float start, float end)
{
    // The mask is split because the animator takes the position weights per axis and the rotation
    // weight as one number. start and end are normalized times of the current state, not seconds.
    Self(self).MatchTarget(*position, *rotation, target, mask->position, mask->rotation, start, end);
}
// The flag decides when the match ends: true lets the next evaluation finish at the target, false
// drops the request now, so IsMatchingTarget can still answer true right after a call with true.
void InterruptMatchTarget(MonoObject* self, bool complete) { Self(self).InterruptMatchTarget(complete); }
bool IsMatchingTarget(MonoObject* self) { return Self(self).IsMatchingTarget(); }
void SetTarget(MonoObject* self, int target, float normalizedTime) { Self(self).SetTarget(target, normalizedTime); }

// ---- recorder and frames
void StartRecording(MonoObject* self, int frameCount) { Self(self).StartRecording(frameCount); }
void StopRecording(MonoObject* self) { Self(self).StopRecording(); }
void StartPlayback(MonoObject* self) { Self(self).StartPlayback(); }
void StopPlayback(MonoObject* self) { Self(self).StopPlayback(); }
// Outside playback (mode 1) the animator answers -1, which a script can tell from a real time of 0
// at the start of a recording.
float GetPlaybackTime(MonoObject* self) { return Self(self).GetPlaybackTime(); }
void SetPlaybackTime(MonoObject* self, float time)
{
    Animator& animator = Self(self);
    // A refused time leaves the playback where it was; the recorder is not asked to seek.
    if (Finite({time}))
        animator.SetPlaybackTime(time);
}
float GetRecorderStartTime(MonoObject* self) { return Self(self).GetRecorderStartTime(); }
float GetRecorderStopTime(MonoObject* self) { return Self(self).GetRecorderStopTime(); }
// Stands behind the setters of both recorderStartTime and recorderStopTime. The value is ignored,
// since both times come from the recorded frames, but the script properties stay callable and
// still raise for a missing animator.
void SetRecorderTime(MonoObject* self, float) { Self(self); }
int GetRecorderMode(MonoObject* self) { return Self(self).GetRecorderMode(); }
MonoString* GetStats(MonoObject* self) { return scripting_string_new(Self(self).GetStats().c_str()); }
void Rebind(MonoObject* self) { Self(self).Rebind(); }
// The step goes on without a Finite check because the native Update treats NaN and infinite steps
// as 0: the call still evaluates, where a refused one would do nothing.
void Update(MonoObject* self, float deltaTime) { Self(self).Update(deltaTime); }

// ---- AnimatorUtility and AnimationClip.SampleAnimation
Velka::GameObject& GameObjectOf(MonoObject* go) { return *Scripting::GetNativeOrRaise<Velka::GameObject>(go); }
void Optimize(MonoObject* go, MonoArray* exposed)
{
    // Resolved before the path list is read, so a missing game object raises before any strings
    // are converted.
    Velka::GameObject& gameObject = GameObjectOf(go);
    std::vector<VelkaStr> paths;
    // A null array means that no transform is to be exposed and is handled as a count of 0, which
    // leaves both vectors empty.
    const int count = exposed != nullptr ? scripting_array_length(exposed) : 0;
    for (int i = 0; i < count; ++i)
        paths.push_back(Str(reinterpret_cast<MonoString*>(scripting_array_get_object(exposed, i))));
    // Filled in a second loop, after paths has reached its final size. Taking c_str() while paths
    // still grows would leave dangling pointers, because a reallocation moves the strings, and
    // short ones may hold their characters inside the object.
    std::vector<const char*> pointers;
    for (const VelkaStr& path : paths)
        pointers.push_back(path.c_str());
    // The pointers refer to characters owned by paths, which lives until this function returns.
    // They are good for the duration of this call and not beyond it.
    OptimizeTransformHierarchy(gameObject, pointers.data(), int(pointers.size()));
}
void Deoptimize(MonoObject* go) { DeoptimizeTransformHierarchy(GameObjectOf(go)); }

MonoObject* ClipInstanceToScriptingObject(int instanceID)
{
    // 0 is the ID of no clip, as in a cleared clip info record, and gives null without a lookup.
    return instanceID != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceID) : nullptr;
}
} // namespace animatorbindings

// The list form of the check, defined outside the namespace and used by Finite above. It shares
// the one-time flag, so a bad value refused through this function also silences the later warnings
// of the animator calls.
bool AnimationScriptValuesFinite(std::initializer_list<float> values)
{
    // Stops at the first bad value, so several bad numbers in one call still cause a single
    // refusal. With {1, NaN, infinity} the third is not looked at.
    for (float value : values)
        if (!std::isfinite(value))
            return animatorbindings::RefuseNonFinite();
    // Reached when all values passed, and also for an empty list, which counts as finite.
    return true;
}

void SampleAnimationFromScript(MonoObject* self, MonoObject* go, float time)
{
    // Here self is the clip, not an animator, and the game object is an ordinary argument. Both
    // must have a native object, and a missing clip raises before the game object is looked at.
    AnimationClip& clip = *Scripting::GetNativeOrRaise<AnimationClip>(self);
    // The clip's own wrap mode is passed along with the time, so a time past the end is treated
    // according to the clip's setting and not by a rule fixed here.
    SampleAnimationClip(animatorbindings::GameObjectOf(go), clip, time, clip.GetWrapMode());
}


// The scripts' AnimatorClipInfo and Animator, in the managed API's order.
#define VELKA_ANIMATOR_BINDINGS_LIST(X)                                                                                               \
    X("VelkaEngine.AnimatorClipInfo::ClipInstanceToScriptingObject", animatorbindings::ClipInstanceToScriptingObject)                 \
    X("VelkaEngine.Animator::get_isOptimizable", animatorbindings::IsOptimizable)                                                     \
    X("VelkaEngine.Animator::get_isHuman", animatorbindings::IsHuman)                                                                 \
    X("VelkaEngine.Animator::get_hasRootMotion", animatorbindings::HasRootMotion)                                                     \
    X("VelkaEngine.Animator::get_isRootPositionOrRotationControlledByCurves", animatorbindings::GetRootControlledByCurves)            \
    X("VelkaEngine.Animator::get_humanScale", animatorbindings::GetHumanScale)                                                        \
    X("VelkaEngine.Animator::get_isInitialized", animatorbindings::IsInitialized)                                                     \
    X("VelkaEngine.Animator::INTERNAL_get_deltaPosition", (animatorbindings::GetOut<Vector3f, &Animator::GetDeltaPosition>))          \
    X("VelkaEngine.Animator::INTERNAL_get_deltaRotation", (animatorbindings::GetOut<Quaternionf, &Animator::GetDeltaRotation>))       \
    X("VelkaEngine.Animator::INTERNAL_get_velocity", (animatorbindings::GetOut<Vector3f, &Animator::GetVelocity>))                    \
    X("VelkaEngine.Animator::INTERNAL_get_angularVelocity", (animatorbindings::GetOut<Vector3f, &Animator::GetAngularVelocity>))      \
    X("VelkaEngine.Animator::INTERNAL_get_rootPosition", (animatorbindings::GetOut<Vector3f, &Animator::GetRootPosition>))            \
    X("VelkaEngine.Animator::INTERNAL_set_rootPosition", (animatorbindings::SetRef<Vector3f, &Animator::SetRootPosition>))            \
    X("VelkaEngine.Animator::INTERNAL_get_rootRotation", (animatorbindings::GetOut<Quaternionf, &Animator::GetRootRotation>))         \
    X("VelkaEngine.Animator::INTERNAL_set_rootRotation", (animatorbindings::SetRef<Quaternionf, &Animator::SetRootRotation>))         \
    X("VelkaEngine.Animator::get_applyRootMotion", animatorbindings::GetApplyRootMotion)                                              \
    X("VelkaEngine.Animator::set_applyRootMotion", animatorbindings::SetApplyRootMotion)                                              \
    X("VelkaEngine.Animator::get_linearVelocityBlending", animatorbindings::GetLinearVelocityBlending)                                \
    X("VelkaEngine.Animator::set_linearVelocityBlending", animatorbindings::SetLinearVelocityBlending)                                \
    X("VelkaEngine.Animator::get_updateMode", animatorbindings::GetUpdateMode)                                                        \
    X("VelkaEngine.Animator::set_updateMode", animatorbindings::SetUpdateMode)                                                        \
    X("VelkaEngine.Animator::get_hasTransformHierarchy", animatorbindings::GetHasTransformHierarchy)                                  \
    X("VelkaEngine.Animator::get_allowConstantClipSamplingOptimization", animatorbindings::GetAllowConstantSampling)                  \
    X("VelkaEngine.Animator::set_allowConstantClipSamplingOptimization", animatorbindings::SetAllowConstantSampling)                  \
    X("VelkaEngine.Animator::get_gravityWeight", animatorbindings::GetGravityWeight)                                                  \
    X("VelkaEngine.Animator::INTERNAL_get_bodyPosition", (animatorbindings::GetOut<Vector3f, &Animator::GetBodyPosition>))            \
    X("VelkaEngine.Animator::INTERNAL_set_bodyPosition", (animatorbindings::SetRef<Vector3f, &Animator::SetBodyPosition>))            \
    X("VelkaEngine.Animator::INTERNAL_get_bodyRotation", (animatorbindings::GetOut<Quaternionf, &Animator::GetBodyRotation>))         \
    X("VelkaEngine.Animator::INTERNAL_set_bodyRotation", (animatorbindings::SetRef<Quaternionf, &Animator::SetBodyRotation>))         \
    X("VelkaEngine.Animator::GetIKPositionInternal", animatorbindings::GetIKPosition)                                                 \
    X("VelkaEngine.Animator::INTERNAL_CALL_SetIKPositionInternal", animatorbindings::SetIKPosition)                                   \
    X("VelkaEngine.Animator::GetIKRotationInternal", animatorbindings::GetIKRotation)                                                 \
    X("VelkaEngine.Animator::INTERNAL_CALL_SetIKRotationInternal", animatorbindings::SetIKRotation)                                   \
    X("VelkaEngine.Animator::GetIKPositionWeightInternal", animatorbindings::GetIKPositionWeight)                                     \
    X("VelkaEngine.Animator::SetIKPositionWeightInternal", (animatorbindings::SetGoalWeight<&Animator::SetIKPositionWeight>))         \
    X("VelkaEngine.Animator::GetIKRotationWeightInternal", animatorbindings::GetIKRotationWeight)                                     \
    X("VelkaEngine.Animator::SetIKRotationWeightInternal", (animatorbindings::SetGoalWeight<&Animator::SetIKRotationWeight>))         \
    X("VelkaEngine.Animator::GetIKHintPositionInternal", animatorbindings::GetIKHintPosition)                                         \
    X("VelkaEngine.Animator::INTERNAL_CALL_SetIKHintPositionInternal", animatorbindings::SetIKHintPosition)                           \
    X("VelkaEngine.Animator::GetHintWeightPositionInternal", animatorbindings::GetIKHintPositionWeight)                               \
    X("VelkaEngine.Animator::SetIKHintPositionWeightInternal", (animatorbindings::SetGoalWeight<&Animator::SetIKHintPositionWeight>)) \
    X("VelkaEngine.Animator::INTERNAL_CALL_SetLookAtPositionInternal", animatorbindings::SetLookAtPosition)                           \
    X("VelkaEngine.Animator::SetLookAtWeightInternal", animatorbindings::SetLookAtWeight)                                             \
    X("VelkaEngine.Animator::INTERNAL_CALL_SetBoneLocalRotationInternal", animatorbindings::SetBoneLocalRotation)                     \
    X("VelkaEngine.Animator::GetBehaviour", animatorbindings::GetBehaviour)                                                           \
    X("VelkaEngine.Animator::GetBehaviours", animatorbindings::GetBehaviours)                                                         \
    X("VelkaEngine.Animator::get_stabilizeFeet", animatorbindings::GetStabilizeFeet)                                                  \
    X("VelkaEngine.Animator::set_stabilizeFeet", animatorbindings::SetStabilizeFeet)                                                  \
    X("VelkaEngine.Animator::get_layerCount", animatorbindings::GetLayerCount)                                                        \
    X("VelkaEngine.Animator::GetLayerName", animatorbindings::GetLayerName)                                                           \
    X("VelkaEngine.Animator::GetLayerIndex", animatorbindings::GetLayerIndex)                                                         \
    X("VelkaEngine.Animator::GetLayerWeight", animatorbindings::GetLayerWeight)                                                       \
    X("VelkaEngine.Animator::SetLayerWeight", animatorbindings::SetLayerWeight)                                                       \
    X("VelkaEngine.Animator::GetCurrentAnimatorStateInfo", animatorbindings::GetCurrentStateInfo)                                     \
    X("VelkaEngine.Animator::GetNextAnimatorStateInfo", animatorbindings::GetNextStateInfo)                                           \
    X("VelkaEngine.Animator::GetAnimatorTransitionInfo", animatorbindings::GetTransitionInfo)                                         \
    X("VelkaEngine.Animator::GetCurrentAnimatorClipInfo", animatorbindings::GetCurrentClipInfo)                                       \
    X("VelkaEngine.Animator::GetNextAnimatorClipInfo", animatorbindings::GetNextClipInfo)                                             \
    X("VelkaEngine.Animator::IsInTransition", animatorbindings::IsInTransition)                                                       \
    X("VelkaEngine.Animator::get_parameters", animatorbindings::GetParameters)                                                        \
    X("VelkaEngine.Animator::get_parameterCount", animatorbindings::GetParameterCount)                                                \
    X("VelkaEngine.Animator::get_feetPivotActive", animatorbindings::GetFeetPivotActive)                                              \
    X("VelkaEngine.Animator::set_feetPivotActive", animatorbindings::SetFeetPivotActive)                                              \
    X("VelkaEngine.Animator::get_pivotWeight", animatorbindings::GetPivotWeight)                                                      \
    X("VelkaEngine.Animator::INTERNAL_get_pivotPosition", animatorbindings::GetPivotPosition)                                         \
    X("VelkaEngine.Animator::INTERNAL_CALL_MatchTarget", animatorbindings::MatchTarget)                                               \
    X("VelkaEngine.Animator::InterruptMatchTarget", animatorbindings::InterruptMatchTarget)                                           \
    X("VelkaEngine.Animator::get_isMatchingTarget", animatorbindings::IsMatchingTarget)                                               \
    X("VelkaEngine.Animator::get_speed", animatorbindings::GetSpeed)                                                                  \
    X("VelkaEngine.Animator::set_speed", animatorbindings::SetSpeed)                                                                  \
    X("VelkaEngine.Animator::CrossFadeInFixedTime", animatorbindings::CrossFadeInFixedTime)                                           \
    X("VelkaEngine.Animator::CrossFade", animatorbindings::CrossFade)                                                                 \
    X("VelkaEngine.Animator::PlayInFixedTime", animatorbindings::PlayInFixedTime)                                                     \
    X("VelkaEngine.Animator::Play", animatorbindings::Play)                                                                           \
    X("VelkaEngine.Animator::SetTarget", animatorbindings::SetTarget)                                                                 \
    X("VelkaEngine.Animator::INTERNAL_get_targetPosition", (animatorbindings::GetOut<Vector3f, &Animator::GetTargetPosition>))        \
    X("VelkaEngine.Animator::INTERNAL_get_targetRotation", (animatorbindings::GetOut<Quaternionf, &Animator::GetTargetRotation>))     \
    X("VelkaEngine.Animator::IsControlled", animatorbindings::IsControlled)                                                           \
    X("VelkaEngine.Animator::IsBoneTransform", animatorbindings::IsBoneTransform)                                                     \
    X("VelkaEngine.Animator::get_avatarRoot", animatorbindings::GetAvatarRoot)                                                        \
    X("VelkaEngine.Animator::GetBoneTransform", animatorbindings::GetBoneTransform)                                                   \
    X("VelkaEngine.Animator::get_cullingMode", animatorbindings::GetCullingMode)                                                      \
    X("VelkaEngine.Animator::set_cullingMode", animatorbindings::SetCullingMode)                                                      \
    X("VelkaEngine.Animator::StartPlayback", animatorbindings::StartPlayback)                                                         \
    X("VelkaEngine.Animator::StopPlayback", animatorbindings::StopPlayback)                                                           \
    X("VelkaEngine.Animator::get_playbackTime", animatorbindings::GetPlaybackTime)                                                    \
    X("VelkaEngine.Animator::set_playbackTime", animatorbindings::SetPlaybackTime)                                                    \
    X("VelkaEngine.Animator::StartRecording", animatorbindings::StartRecording)                                                       \
    X("VelkaEngine.Animator::StopRecording", animatorbindings::StopRecording)                                                         \
    X("VelkaEngine.Animator::get_recorderStartTime", animatorbindings::GetRecorderStartTime)                                          \
    X("VelkaEngine.Animator::set_recorderStartTime", animatorbindings::SetRecorderTime)                                               \
    X("VelkaEngine.Animator::get_recorderStopTime", animatorbindings::GetRecorderStopTime)                                            \
    X("VelkaEngine.Animator::set_recorderStopTime", animatorbindings::SetRecorderTime)                                                \
    X("VelkaEngine.Animator::get_recorderMode", animatorbindings::GetRecorderMode)                                                    \
    X("VelkaEngine.Animator::get_runtimeAnimatorController", animatorbindings::GetController)                                         \
    X("VelkaEngine.Animator::set_runtimeAnimatorController", animatorbindings::SetController)                                         \
    X("VelkaEngine.Animator::HasState", animatorbindings::HasState)                                                                   \
    X("VelkaEngine.Animator::StringToHash", animatorbindings::StringToHash)                                                           \
    X("VelkaEngine.Animator::get_avatar", animatorbindings::GetAvatar)                                                                \
    X("VelkaEngine.Animator::set_avatar", animatorbindings::SetAvatar)                                                                \
    X("VelkaEngine.Animator::GetStats", animatorbindings::GetStats)                                                                   \
    X("VelkaEngine.Animator::CheckIfInIKPassInternal", animatorbindings::CheckIfInIKPass)                                             \
    X("VelkaEngine.Animator::SetFloatString", animatorbindings::SetFloatString)                                                       \
    X("VelkaEngine.Animator::SetFloatID", animatorbindings::SetFloatID)                                                               \
    X("VelkaEngine.Animator::GetFloatString", animatorbindings::GetFloatString)                                                       \
    X("VelkaEngine.Animator::GetFloatID", (animatorbindings::GetByID<float, &Animator::GetFloatID>))                                  \
    X("VelkaEngine.Animator::SetBoolString", animatorbindings::SetBoolString)                                                         \
    X("VelkaEngine.Animator::SetBoolID", animatorbindings::SetBoolID)                                                                 \
    X("VelkaEngine.Animator::GetBoolString", animatorbindings::GetBoolString)                                                         \
    X("VelkaEngine.Animator::GetBoolID", (animatorbindings::GetByID<bool, &Animator::GetBoolID>))                                     \
    X("VelkaEngine.Animator::SetIntegerString", animatorbindings::SetIntegerString)                                                   \
    X("VelkaEngine.Animator::SetIntegerID", animatorbindings::SetIntegerID)                                                           \
    X("VelkaEngine.Animator::GetIntegerString", animatorbindings::GetIntegerString)                                                   \
    X("VelkaEngine.Animator::GetIntegerID", (animatorbindings::GetByID<SInt32, &Animator::GetIntegerID>))                             \
    X("VelkaEngine.Animator::SetTriggerString", animatorbindings::SetTriggerString)                                                   \
    X("VelkaEngine.Animator::SetTriggerID", animatorbindings::SetTriggerID)                                                           \
    X("VelkaEngine.Animator::ResetTriggerString", animatorbindings::ResetTriggerString)                                               \
    X("VelkaEngine.Animator::ResetTriggerID", animatorbindings::ResetTriggerID)                                                       \
    X("VelkaEngine.Animator::IsParameterControlledByCurveString", animatorbindings::ControlledByCurveString)                          \
    X("VelkaEngine.Animator::IsParameterControlledByCurveID", animatorbindings::ControlledByCurveID)                                  \
    X("VelkaEngine.Animator::SetFloatStringDamp", animatorbindings::SetFloatStringDamp)                                               \
    X("VelkaEngine.Animator::SetFloatIDDamp", animatorbindings::SetFloatIDDamp)                                                       \
    X("VelkaEngine.Animator::get_layersAffectMassCenter", animatorbindings::GetLayersAffectMassCenter)                                \
    X("VelkaEngine.Animator::set_layersAffectMassCenter", animatorbindings::SetLayersAffectMassCenter)                                \
    X("VelkaEngine.Animator::get_leftFeetBottomHeight", animatorbindings::GetLeftFeetBottomHeight)                                    \
    X("VelkaEngine.Animator::get_rightFeetBottomHeight", animatorbindings::GetRightFeetBottomHeight)                                  \
    X("VelkaEngine.Animator::Update", animatorbindings::Update)                                                                       \
    X("VelkaEngine.Animator::Rebind", animatorbindings::Rebind)                                                                       \
    X("VelkaEngine.Animator::ApplyBuiltinRootMotion", animatorbindings::ApplyBuiltinRootMotion)                                       \
    X("VelkaEngine.Animator::ResolveHash", animatorbindings::ResolveHash)                                                             \
    X("VelkaEngine.Animator::get_logWarnings", animatorbindings::GetLogWarnings)                                                      \
    X("VelkaEngine.Animator::set_logWarnings", animatorbindings::SetLogWarnings)                                                      \
    X("VelkaEngine.Animator::get_fireEvents", animatorbindings::GetFireEvents)                                                        \
    X("VelkaEngine.Animator::set_fireEvents", animatorbindings::SetFireEvents)
// Pairs each managed name with its function. The names are plain strings, so a misspelt one still
// compiles. Entries with two template arguments stand in parentheses, because the preprocessor
// would otherwise split them at the comma. Names starting with INTERNAL_ take or return their
// vectors, rotations and masks through pointers, and the function's signature has to match.
VELKA_INTERNAL_CALL_TABLE(kAnimatorInternalCalls, VELKA_ANIMATOR_BINDINGS_LIST)
#undef VELKA_ANIMATOR_BINDINGS_LIST

#define VELKA_ANIMATOR_UTILITY_BINDINGS_LIST(X)                                              \
    X("VelkaEngine.AnimatorUtility::OptimizeTransformHierarchy", animatorbindings::Optimize) \
    X("VelkaEngine.AnimatorUtility::DeoptimizeTransformHierarchy", animatorbindings::Deoptimize)
VELKA_INTERNAL_CALL_TABLE(kAnimatorUtilityInternalCalls, VELKA_ANIMATOR_UTILITY_BINDINGS_LIST)
#undef VELKA_ANIMATOR_UTILITY_BINDINGS_LIST

void RegisterAnimatorInternalCalls() { RegisterInternalCallTable(kAnimatorInternalCalls); }
// Registers only the two hierarchy calls. The utility has a table and a function of its own, so
// registering the animator's calls does not bring these in; both functions have to be called.
void RegisterAnimatorUtilityInternalCalls() { RegisterInternalCallTable(kAnimatorUtilityInternalCalls); }
