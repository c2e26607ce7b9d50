// The internal calls of the scripts' AnimationClip, AnimationCurve,
// Animation and AnimationState in one table, and Motion's. Clips and
// Animation components are wrappers of engine objects (a null or destroyed
// one raises the null-object exception); curves and states keep their
// native object in their first field, and a missing one raises "GetRef". A
// curve index outside the keys raises the index exception named by the call.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/AnimationClipEditing.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Transform.h"

// Named namespaces: the unity build joins this file with the others.
namespace clipbindings
{
// Resolves the wrapper for the calls of this namespace. A null or destroyed clip raises here, so
// the callers use the returned pointer without a check of their own.
AnimationClip* Clip(MonoObject* self) { return Scripting::GetNativeOrRaise<AnimationClip>(self); }

// Fills in a managed object that already exists instead of returning a new one: the native clip is
// produced first and then tied to self. Until the connect call has run, self has no native clip
// for Clip to find.
void Create(MonoObject* self)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, clip);
    // Waking comes last, when the clip has been reset and is already tied to its wrapper.
    clip->AwakeFromLoad(AwakeFromLoadMode(4));
}

float AverageDuration(MonoObject* self) { return Clip(self)->GetAverageDuration(); }
float AverageAngularSpeed(MonoObject* self) { return Clip(self)->GetAverageAngularSpeed(); }
// The vector goes back through a pointer instead of as a return value. The clip is resolved before
// the store, so when the wrapper raises, the caller's vector is left as it was.
void AverageSpeed(MonoObject* self, Vector3f* out) { *out = Clip(self)->GetAverageSpeed(); }
float ApparentSpeed(MonoObject* self) { return Clip(self)->GetApparentSpeed(); }
bool IsLooping(MonoObject* self) { return Clip(self)->IsLooping(); }
bool IsHumanMotion(MonoObject* self) { return Clip(self)->IsHumanMotion(); }
bool IsLegacy(MonoObject* self) { return Clip(self)->IsLegacy(); }
// Clips are never retargetable animator motions here.
bool ValidateIfRetargetable(MonoObject* self, bool)
{
    // The result is dropped on purpose. The call stays for its raise: without it a null or
    // destroyed clip would answer false instead of throwing as the other properties do.
    Clip(self);
    return false;
}
bool IsAnimatorMotion(MonoObject* self)
{
    // Resolved only for the exception, as in ValidateIfRetargetable.
    Clip(self);
    return false;
}
float Length(MonoObject* self) { return Clip(self)->GetLength(); }
// Start and stop are the two halves of the same range pair, first and second, so a clip whose
// range is (0.5, 2.0) answers 0.5 here and 2.0 from StopTime.
float StartTime(MonoObject* self) { return Clip(self)->GetRange().first; }
float StopTime(MonoObject* self) { return Clip(self)->GetRange().second; }
float FrameRate(MonoObject* self) { return Clip(self)->GetSampleRate(); }
void SetFrameRate(MonoObject* self, float value) { Clip(self)->SetSampleRate(value); }
int WrapMode(MonoObject* self) { return Clip(self)->GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { Clip(self)->SetWrapMode(value); }
void LocalBounds(MonoObject* self, AABB* out) { *out = Clip(self)->GetBounds(); }
// The bounds are read straight through the pointer with no null check, so the caller must pass a
// valid one.
void SetLocalBounds(MonoObject* self, const AABB* value) { Clip(self)->SetBounds(*value); }
// Any non-zero byte is true.
void SetLegacy(MonoObject* self, UInt8 value) { Clip(self)->SetLegacy(value != 0); }
} // namespace clipbindings

namespace curvebindings
{
// Kept out of line and marked cold so that the raise adds only a call to each place where Curve is
// inlined. Being noreturn, it also tells the compiler that the code after the check in Curve runs
// with a non-null pointer.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseNoCurve() { Scripting::RaiseNullException("GetRef"); }

// Inline: Evaluate's call then goes straight on to the curve's, with the
// time still in its register.
inline AnimationCurve& Curve(MonoObject* self)
{
    // The native pointer is read right behind the object header, with no field lookup, so it must
    // stay the first field of the managed class. A null self is folded into the same null result
    // as an empty field, and both then raise the same exception.
    AnimationCurve* curve =
        self != nullptr ? *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize) : nullptr;
    if (curve == nullptr) [[unlikely]]
        RaiseNoCurve();
    return *curve;
}

// The managed Keyframe begins with time, value, in and out tangents; what
// follows them (the tangent mode) the native key does not keep.
struct ManagedKeyframe
{
    // SetKeys and GetKeys copy this struct as raw bytes, so the order and types of the fields must
    // match the start of the managed one. Four floats and an int make 20 bytes, the smallest
    // element size those two accept.
    float time, value, inTangent, outTangent;
    int tangentMode;
};
// Argument order matters here, since all four values are floats and a swap would still compile:
// time, value, in tangent, out tangent.
KeyframeTpl<float> ToNative(const ManagedKeyframe& key) { return KeyframeTpl<float>(key.time, key.value, key.inTangent, key.outTangent); }

// Must run before a key is touched by index. With three keys, 0 to 2 pass while -1 and 3 raise; on
// an empty curve no index passes. The operation is handed over as an argument to "%s", so its text
// is never taken as a format.
void CheckIndex(const AnimationCurve& curve, int index, const char* operation)
{
    if (index < 0 || index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", operation);
}

float Evaluate(MonoObject* self, float time) { return Curve(self).Evaluate(time); }
// Takes no tangents from the script and leaves them to the smoothing helper, whereas
// AddKeyInternal stores the tangents that the script's key carries.
int AddKey(MonoObject* self, float time, float value) { return AddCurveKeySmoothed(Curve(self), time, value); }
int AddKeyInternal(MonoObject* self, const ManagedKeyframe* key)
{
    AnimationCurve& curve = Curve(self);
    return curve.AddKey(ToNative(*key));
}
// The curve is resolved before the index is checked, so a missing curve raises "GetRef" whatever
// the index is. The result is the index reported by MoveCurveKey, which scripts should use from
// then on instead of the one they passed.
int MoveKey(MonoObject* self, int index, const ManagedKeyframe* key)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "MoveKey");
    return MoveCurveKey(curve, index, ToNative(*key));
}
void RemoveKey(MonoObject* self, int index)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "RemoveKey");
    // The end of the range is exclusive: index 2 removes the range from 2 up to but not including
    // 3, which is one key.
    curve.RemoveKeys(index, index + 1);
}
int Length(MonoObject* self) { return Curve(self).GetKeyCount(); }

// The lookup can come back null, which GetKeys checks before it uses the class.
MonoClass* KeyframeClass() { return GetBuiltinMonoClass("Keyframe", true); }

// The count is the array's length, and each element is read at the size
// the runtime gives the managed Keyframe, so no key is read past the array.
void SetKeys(MonoObject* self, MonoArray* keys)
{
    // The new keys are gathered and sorted in a separate vector, and the curve is written only at
    // the end. A missing curve or a wrong element type therefore raises before any of the old keys
    // is lost.
    AnimationCurve& curve = Curve(self);
    // A null array counts as an empty one, so passing null leaves the curve with no keys instead
    // of raising.
    const int count = keys != nullptr ? scripting_array_length(keys) : 0;
    // The size is asked of the array's own class, while GetKeys asks it of the element class
    // through a different function; the two are not interchangeable. With no elements the query is
    // skipped, which also keeps a null array from being dereferenced.
    const int size = count > 0 ? scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(keys))) : 0;
    // A smaller element would make the copy below run past its end. A larger one is accepted: with
    // 24-byte elements the loop steps 24 bytes at a time and copies the first 20 of each.
    if (count > 0 && size < int(sizeof(ManagedKeyframe)))
        Scripting::RaiseArgumentException("The keys are not Keyframe values");
    std::vector<KeyframeTpl<float>> native;
    native.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // The element is copied into a local because the array memory is only known as raw bytes;
        // reading it through a cast struct pointer would assume a type and alignment that nothing
        // here guarantees.
        ManagedKeyframe key;
        std::memcpy(&key, scripting_array_element_ptr(keys, i, size), sizeof key);
        native.push_back(ToNative(key));
    }
    // Scripts may pass keys in any order, but they are stored by ascending time. The sort is
    // stable, so keys with equal times keep the order of the array: times 1 (a), 0 (b), 1 (c)
    // become b, a, c.
    std::stable_sort(native.begin(), native.end(),
                     [](const KeyframeTpl<float>& a, const KeyframeTpl<float>& b) { return a.time < b.time; });
    // The resized slots hold no meaningful keys yet, so the loop that follows has to fill each of
    // them before the curve is evaluated.
    curve.ResizeUninitialized(int(native.size()));
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        curve.GetKey(i) = native[size_t(i)];
    // The keys were written through the references GetKey returns, which bypasses the curve's own
    // editing calls. Without this, Evaluate could still answer from a segment cached for the old
    // keys.
    curve.InvalidateCache();
}

// The reverse of ToNative. The tangent mode comes out as 0 whatever was put in: a key set with
// mode 3 is read back with mode 0, its time, value and tangents unchanged.
ManagedKeyframe FromNative(const KeyframeTpl<float>& key) { return {key.time, key.value, key.inSlope, key.outSlope, 0}; }

// Hands the key back by value, so changing the result in a script does not touch the curve;
// MoveKey is the way to write one back.
ManagedKeyframe GetKey(MonoObject* self, int index)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "GetKey");
    return FromNative(curve.GetKey(index));
}

// Builds a new managed array and copies the keys into it in curve order. Where SetKeys raises on
// an unsuitable element type, this returns null.
MonoArray* GetKeys(MonoObject* self)
{
    AnimationCurve& curve = Curve(self);
    MonoClass* klass = KeyframeClass();
    // The size test guards the copy below: were the managed element smaller than 20 bytes, each
    // write would spill into the next element and the last one past the array.
    if (klass == nullptr || scripting_class_array_element_size(klass) < int(sizeof(ManagedKeyframe)))
        return nullptr;
    // The same size is used to create the array and to step through it, so the two cannot
    // disagree.
    const int size = scripting_class_array_element_size(klass);
    MonoArray* array = scripting_array_new(klass, size, curve.GetKeyCount());
    // The null test sits in the loop condition, so a failed allocation skips the copying and null
    // is returned.
    for (int i = 0; array != nullptr && i < curve.GetKeyCount(); ++i)
    {
        const ManagedKeyframe key = FromNative(curve.GetKey(i));
        std::memcpy(scripting_array_element_ptr(array, i, size), &key, sizeof key);
    }
    return array;
}

// The exception carries the name of the script method, SmoothTangents, and not the name of this
// function, because the text is what the script's author sees.
void Smooth(MonoObject* self, int index, float weight)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "SmoothTangents");
    SmoothTangents(curve, index, weight);
}

// What scripts call the wrap modes before the first key and after the last are the curve's pre and
// post infinity settings; the number is passed through unchanged in both directions.
int GetPreWrapMode(MonoObject* self) { return Curve(self).GetPreInfinity(); }
int GetPostWrapMode(MonoObject* self) { return Curve(self).GetPostInfinity(); }
// The setters invalidate the evaluation cache themselves.
void SetPreWrapMode(MonoObject* self, int mode) { Curve(self).SetPreInfinity(mode); }
void SetPostWrapMode(MonoObject* self, int mode) { Curve(self).SetPostInfinity(mode); }
} // namespace curvebindings

namespace animationbindings
{
// Can return a reference because a null or destroyed component raises instead of giving a null
// pointer. The calls below rely on this and check nothing themselves.
Animation& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Animation>(self); }
// Returns the converted string by value. Where a caller writes Str(name).c_str() inside a call,
// the temporary lives until the end of that full expression, so the pointer is good during the
// call but must not be kept in a variable after it.
VelkaStr Str(MonoString* s) { return scripting_cpp_string_for(s); }

MonoObject* GetClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetClip()); }
// More lenient than AddClip: a null clip, a wrapper whose object no longer exists and an object of
// another type all end up clearing the default clip, with no exception. Only the component itself
// has to be alive.
void SetClip(MonoObject* self, MonoObject* clip)
{
    Animation& a = Self(self);
    // Goes by instance id instead of GetNativeOrRaise, because a missing object is a valid input
    // here and must give null.
    Object* native = clip != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(clip)) : nullptr;
    // The type is checked before the static_cast, which does no checking itself and would let an
    // object of another class be used as a clip.
    a.SetClip(native != nullptr && native->IsDerivedFrom(CLASS_ID(AnimationClip)) ? static_cast<AnimationClip*>(native) : nullptr);
}
bool GetPlayAutomatically(MonoObject* self) { return Self(self).GetPlayAutomatically(); }
void SetPlayAutomatically(MonoObject* self, bool value) { Self(self).SetPlayAutomatically(value); }
int GetWrapMode(MonoObject* self) { return Self(self).GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { Self(self).SetWrapMode(value); }
void StopAll(MonoObject* self) { Self(self).Stop(); }
void StopByName(MonoObject* self, MonoString* name) { Self(self).Stop(Str(name).c_str()); }
void RewindAll(MonoObject* self) { Self(self).Rewind(); }
void RewindByName(MonoObject* self, MonoString* name) { Self(self).Rewind(Str(name).c_str()); }
void Sample(MonoObject* self) { Self(self).Sample(); }
bool GetIsPlaying(MonoObject* self) { return Self(self).IsPlaying(); }
bool IsPlaying(MonoObject* self, MonoString* name) { return Self(self).IsPlaying(Str(name).c_str()); }
// False, after the component's "not found" error, when no state has the name.
bool Play(MonoObject* self, MonoString* name, int mode)
{
    Animation& animation = Self(self);
    // Kept in a named local because the text is needed by two separate statements; a temporary
    // would be gone after the first.
    const VelkaStr text = Str(name);
    // The lookup comes before the play call, so the answer tells whether the state existed when
    // the script asked. Play is called even when nothing was found, since the error message comes
    // from there.
    const bool found = animation.GetState(text.c_str()) != nullptr;
    animation.Play(text.c_str(), mode);
    return found;
}
void CrossFade(MonoObject* self, MonoString* name, float fade, int mode) { Self(self).CrossFade(Str(name).c_str(), fade, mode); }
void Blend(MonoObject* self, MonoString* name, float weight, float fade) { Self(self).Blend(Str(name).c_str(), weight, fade); }
// Lets the calls that return a state pass on a missing one as a null reference. For a state that
// exists, repeated calls give the same managed object, because the wrapper is remembered on the
// state.
MonoObject* Wrap(AnimationState* state) { return state != nullptr ? AnimationStateWrapperFor(*state) : nullptr; }
MonoObject* CrossFadeQueued(MonoObject* self, MonoString* name, float fade, int queue, int mode)
{
    return Wrap(Self(self).CrossFadeQueued(Str(name).c_str(), fade, queue, mode));
}
// Queued playing is a queued cross-fade with a fade time of zero, so both script methods share one
// native path. PlayQueued("walk", q, m) becomes CrossFadeQueued("walk", 0, q, m).
MonoObject* PlayQueued(MonoObject* self, MonoString* name, int queue, int mode)
{
    return Wrap(Self(self).CrossFadeQueued(Str(name).c_str(), 0.0f, queue, mode));
}
// The component is resolved before the clip, so when both are null the exception is about the
// component. Unlike in SetClip, a null or destroyed clip raises, because there has to be a clip to
// add.
void AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int first, int last, bool loop)
{
    Animation& a = Self(self);
    auto* native = Scripting::GetNativeOrRaise<AnimationClip>(clip);
    a.AddClip(*native, Str(name), first, last, loop);
}
void RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& a = Self(self);
    a.RemoveClip(*Scripting::GetNativeOrRaise<AnimationClip>(clip));
}
void RemoveClipByName(MonoObject* self, MonoString* name) { Self(self).RemoveClip(Str(name).c_str()); }
int GetClipCount(MonoObject* self) { return int(Self(self).GetClips().size()); }
bool PlayDefault(MonoObject* self, int mode) { return Self(self).PlayDefaultAnimation(mode); }
void SyncLayer(MonoObject* self, int layer) { Self(self).SyncLayer(layer); }
// An unknown name gives null to the script and not an exception.
MonoObject* GetState(MonoObject* self, MonoString* name) { return Wrap(Self(self).GetState(Str(name).c_str())); }
MonoObject* GetStateAtIndex(MonoObject* self, int index)
{
    Animation& a = Self(self);
    // The state list is brought up to date before it is measured or read. GetStateCount does the
    // same, so a script that loops from 0 to the count sees the list that the count was taken
    // from, as long as it does not change the clips in between.
    a.BuildAnimationStates();
    // Checked after the rebuild, against the current size. With three states, 0 to 2 pass; -1 and
    // 3 raise.
    if (index < 0 || size_t(index) >= a.GetStates().size())
        Scripting::RaiseMonoException("Animation State out of bounds!");
    return Wrap(a.GetStates()[size_t(index)]);
}
int GetStateCount(MonoObject* self)
{
    Animation& a = Self(self);
    a.BuildAnimationStates();
    return int(a.GetStates().size());
}
bool GetAnimatePhysics(MonoObject* self) { return Self(self).GetAnimatePhysics(); }
void SetAnimatePhysics(MonoObject* self, bool value) { Self(self).SetAnimatePhysics(value); }
// A yes-or-no view of the culling type: true for the renderer-based type alone, so any other type
// reads as false even when it is not 0.
bool GetAnimateOnlyIfVisible(MonoObject* self) { return Self(self).GetCullingType() == kCullingBasedOnRenderers; }
// Overwrites the full culling type with 1 or 0, so a different value set earlier through
// SetCullingType is lost.
void SetAnimateOnlyIfVisible(MonoObject* self, bool value) { Self(self).SetCullingType(value ? 1 : 0); }
int GetCullingType(MonoObject* self) { return Self(self).GetCullingType(); }
void SetCullingType(MonoObject* self, int value) { Self(self).SetCullingType(value); }
// The component is resolved only to raise on a null or destroyed one. The result does not depend
// on it: a box with centre and extent both zero.
void GetLocalBounds(MonoObject* self, AABB* out)
{
    Self(self);
    *out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
// The bounds passed in are not stored, in keeping with the getter, which answers a zero box
// whatever was set. The null check on the component still applies.
void SetLocalBounds(MonoObject* self, const AABB*) { Self(self); }

// ---- AnimationClip editing
AnimationClip& Clip(MonoObject* self) { return *Scripting::GetNativeOrRaise<AnimationClip>(self); }

// Reads the same first field as the curve calls do, but gives null instead of raising. SetCurve
// needs this because a null curve is passed on to SetClipCurve, which decides what it means.
AnimationCurve* NativeCurve(MonoObject* curve)
{
    return curve != nullptr ? *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(curve) + kMonoObjectHeaderSize) : nullptr;
}

// Walks from the given class up through its bases to the first one the engine has an id for. A
// script class Door deriving from MonoBehaviour has no id of its own, so the walk moves up one
// step and returns the id of MonoBehaviour.
int NearestEngineClassID(MonoClass* klass)
{
    ScriptingManager* manager = GetScriptingManager();
    for (MonoClass* c = klass; c != nullptr && manager != nullptr; c = scripting_class_get_parent(c))
    {
        const int id = manager->ClassIDForScriptingClass(c);
        // The first class with an id decides. If that one is not a Component the answer is -1,
        // with no look further up, and -1 is also the result for a null class, a missing manager
        // or a chain without any known class.
        if (id != -1)
            return Object::IsDerivedFromClassID(id, CLASS_ID(Component)) ? id : -1;
    }
    return -1;
}

// Turns the script's type, path and property into the native description of a curve binding: an
// engine class id, plus the script asset when the type is a script.
void SetCurve(MonoObject* self, MonoString* path, MonoObject* type, MonoString* property, MonoObject* curve)
{
    AnimationClip& clip = Clip(self);
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    MonoClass* klass = scripting_class_from_systemtype(type);
    // A -1 is not rejected here; it goes on to SetClipCurve as the class id.
    const int classID = NearestEngineClassID(klass);
    MonoScript* script = nullptr;
    // Script classes share the id of MonoBehaviour, so the id alone cannot tell which of them the
    // curve animates. The script asset makes the difference; for built-in components it stays
    // null.
    if (classID == CLASS_ID(MonoBehaviour))
    {
        ScriptingManager* manager = GetScriptingManager();
        script = manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
        if (script == nullptr)
        {
            // An unknown script class is logged and not thrown, and the clip is left unchanged.
            ErrorString("The script class couldn't be found");
            return;
        }
    }
    SetClipCurve(clip, Str(path).c_str(), classID, script, Str(property).c_str(), NativeCurve(curve));
}
void ClearCurves(MonoObject* self) { ClearClipCurves(Clip(self)); }

// Reads a managed field by name. T must have the size and type of that field, since its bytes are
// copied unconverted. The offset is added to the start of the object, so it already counts the
// header, unlike in NativeCurve. A name that is not found gives a zero value and no error, so
// renaming a managed field would silently lose its data.
template<class T>
T FieldOf(MonoObject* record, MonoClass* klass, const char* name)
{
    T value{};
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(&value, reinterpret_cast<char*>(record) + scripting_field_get_offset(field), sizeof(T));
    return value;
}

// The native record of a managed AnimationEvent.
AnimationEvent ToNativeEvent(MonoObject* managed)
{
    // The object must not be null, since its class is read from it at once; AddEvent and SetEvents
    // check that before they call this.
    AnimationEvent event;
    MonoClass* klass = scripting_object_get_class(managed);
    event.time = FieldOf<float>(managed, klass, "m_Time");
    event.functionName = Str(FieldOf<MonoString*>(managed, klass, "m_FunctionName"));
    event.data = Str(FieldOf<MonoString*>(managed, klass, "m_StringParameter"));
    MonoObject* object = FieldOf<MonoObject*>(managed, klass, "m_ObjectReferenceParameter");
    // The reference is held by instance id and not by pointer, with 0 for no object.
    event.objectReferenceParameter = PPtr<Object>(object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0);
    event.floatParameter = FieldOf<float>(managed, klass, "m_FloatParameter");
    event.intParameter = FieldOf<int>(managed, klass, "m_IntParameter");
    event.messageOptions = FieldOf<int>(managed, klass, "m_MessageOptions");
    return event;
}

void AddEvent(MonoObject* self, MonoObject* managed)
{
    AnimationClip& clip = Clip(self);
    // Tested before the conversion, which would otherwise read the class of a null object.
    if (managed == nullptr)
        Scripting::RaiseNullException("(null)");
    AddClipEvent(clip, ToNativeEvent(managed));
}

void SetEvents(MonoObject* self, MonoArray* managed)
{
    AnimationClip& clip = Clip(self);
    // Every element is converted before the clip changes, so a null one
    // leaves the clip's events as they were.
    std::vector<AnimationEvent> events;
    // A null array is taken as an empty one, so it replaces the clip's events with none.
    const int count = managed != nullptr ? scripting_array_length(managed) : 0;
    events.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = scripting_array_get_object(managed, i);
        // The message names the position, counted from 0: a null in the third place raises
        // "Element 2 is null".
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", i);
        events.push_back(ToNativeEvent(element));
    }
    // The complete list replaces the old events in one call, whereas AddEvent adds a single one to
    // those already there.
    SetClipEvents(clip, events.data(), events.size());
}

// The opposite of SetEvents: the clip's events are turned into managed objects in their stored
// order and put into an array of the AnimationEvent class. Without that class the array cannot be
// typed, so null is returned before any event is converted.
MonoArray* GetEvents(MonoObject* self)
{
    AnimationClip& clip = Clip(self);
    MonoClass* klass = GetBuiltinMonoClass("AnimationEvent", true);
    if (klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> records;
    for (const AnimationEvent& event : clip.GetEvents())
        records.push_back(AnimationEventToScripting(event));
    return scripting_array_from_objects(records.data(), int(records.size()), klass);
}
void EnsureQuaternionContinuity(MonoObject* self) { EnsureClipQuaternionContinuity(Clip(self)); }
} // namespace animationbindings

namespace statebindings
{
// Returns a reference to the pointer inside the wrapper and not a copy, so one function serves to
// read it in State, to set it when a wrapper is made and to clear it on release. It does not check
// self, so the caller must. The pointer has to stay the first field of the managed class.
AnimationState*& NativeSlot(MonoObject* self)
{
    return *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Two cases raise the same exception: a null wrapper and one whose slot was emptied by
// ReleaseAnimationStateWrapper. The second is how a script that keeps a state after it is gone
// gets an exception instead of reaching freed memory.
AnimationState& State(MonoObject* self)
{
    AnimationState* state = self != nullptr ? NativeSlot(self) : nullptr;
    if (state == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *state;
}

// Resolves the transform arguments of the mixing calls, which need a live one; null or destroyed
// raises.
Transform& TransformOf(MonoObject* transform)
{
    auto* native = Scripting::GetNativeOrRaise<Transform>(transform);
    return *native;
}

bool GetEnabled(MonoObject* self) { return State(self).GetEnabled(); }
void SetEnabled(MonoObject* self, bool value) { State(self).SetEnabled(value); }
float GetWeight(MonoObject* self) { return State(self).GetWeight(); }
void SetWeight(MonoObject* self, float value) { State(self).SetWeightDirect(value); }
int GetWrapMode(MonoObject* self) { return State(self).GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { State(self).SetWrapMode(value); }
// Scripts get the time as a float, so any precision the native value holds beyond that is not
// passed on.
float GetTime(MonoObject* self) { return float(State(self).GetTime()); }
void SetTime(MonoObject* self, float value) { State(self).SetTime(value); }
float GetNormalizedTime(MonoObject* self) { return State(self).GetNormalizedTime(); }
void SetNormalizedTime(MonoObject* self, float value) { State(self).SetNormalizedTime(value); }
float GetSpeed(MonoObject* self) { return State(self).GetSpeed(); }
void SetSpeed(MonoObject* self, float value) { State(self).SetSpeed(value); }
float GetNormalizedSpeed(MonoObject* self) { return State(self).GetNormalizedSpeed(); }
void SetNormalizedSpeed(MonoObject* self, float value) { State(self).SetNormalizedSpeed(value); }
float GetLength(MonoObject* self) { return State(self).GetLength(); }
int GetLayer(MonoObject* self) { return State(self).GetLayer(); }
void SetLayer(MonoObject* self, int value) { State(self).SetLayer(value); }
MonoObject* GetClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(State(self).GetClip()); }
MonoString* GetName(MonoObject* self) { return scripting_string_from_engine_string(State(self).GetName()); }
void SetName(MonoObject* self, MonoString* value) { State(self).SetName(scripting_cpp_string_for(value)); }
int GetBlendMode(MonoObject* self) { return State(self).GetBlendMode(); }
void SetBlendMode(MonoObject* self, int value) { State(self).SetBlendMode(value); }
void AddMixingTransform(MonoObject* self, MonoObject* transform, bool recursive)
{
    // The state is resolved before the argument, so a released state is reported even when the
    // transform is null too. Either exception comes before the state is changed.
    State(self).AddMixingTransform(TransformOf(transform), recursive);
}
void RemoveMixingTransform(MonoObject* self, MonoObject* transform) { State(self).RemoveMixingTransform(TransformOf(transform)); }
} // namespace statebindings

// Gives a state its managed object, making it on the first request and handing out the same one
// afterwards. Scripts can therefore compare two references to a state and find them equal.
MonoObject* AnimationStateWrapperFor(AnimationState& state)
{
    // A handle of 0 means that no wrapper has been made yet.
    if (state.GetManagedHandle() != 0)
        return scripting_gchandle_get_target(state.GetManagedHandle());
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetBuiltinMonoClass("AnimationState", true) : nullptr;
    // A missing manager or class and a failed allocation all lead to a null wrapper. Nothing has
    // been stored on the state by then, so a later call tries again from the start.
    MonoObject* wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // Wrapper and state now point at each other: the slot leads to the native state, and the
    // handle stored next leads back. Both links are needed, the first for the property calls and
    // the second to find the wrapper again and to empty it on release.
    statebindings::NativeSlot(wrapper) = &state;
    state.SetManagedHandle(scripting_gchandle_new(wrapper));
    return wrapper;
}

// Cuts the link from the wrapper to its state and gives up the handle. Only the handle is passed
// in, so the copy kept on the state is not reset here; the caller must not use it again, and must
// not release it twice.
void ReleaseAnimationStateWrapper(uint32_t handle)
{
    // The slot is emptied before the handle is freed, because the handle is the only way to the
    // wrapper from here. Scripts may still hold the wrapper, and its next property call then
    // raises in State. If the target is already gone, only the handle is freed.
    if (MonoObject* wrapper = scripting_gchandle_get_target(handle))
        statebindings::NativeSlot(wrapper) = nullptr;
    scripting_gchandle_free(handle);
}

// Motion's queries, which clips answer.
#define VELKA_MOTION_BINDINGS_LIST(X)                                                     \
    X("VelkaEngine.Motion::get_averageDuration", clipbindings::AverageDuration)           \
    X("VelkaEngine.Motion::get_averageAngularSpeed", clipbindings::AverageAngularSpeed)   \
    X("VelkaEngine.Motion::INTERNAL_get_averageSpeed", clipbindings::AverageSpeed)        \
    X("VelkaEngine.Motion::get_apparentSpeed", clipbindings::ApparentSpeed)               \
    X("VelkaEngine.Motion::get_isLooping", clipbindings::IsLooping)                       \
    X("VelkaEngine.Motion::get_isHumanMotion", clipbindings::IsHumanMotion)               \
    X("VelkaEngine.Motion::get_legacy", clipbindings::IsLegacy)                           \
    X("VelkaEngine.Motion::ValidateIfRetargetable", clipbindings::ValidateIfRetargetable) \
    X("VelkaEngine.Motion::get_isAnimatorMotion", clipbindings::IsAnimatorMotion)
// Each entry pairs the full name of a managed method with the function that answers it. The names
// are matched as text, so an entry has to be spelt exactly like the managed declaration. IsLegacy
// and IsHumanMotion are also listed in the clip table, under the names that AnimationClip gives
// them.
VELKA_INTERNAL_CALL_TABLE(kMotionInternalCalls, VELKA_MOTION_BINDINGS_LIST)
#undef VELKA_MOTION_BINDINGS_LIST

// In the managed API's order. Init and Cleanup of AnimationCurve, which make
// and free the native curve, stay with the scripting library's value holders.
#define VELKA_ANIMATION_CLIP_BINDINGS_LIST(X)                                                                               \
    X("VelkaEngine.AnimationClip::SampleAnimation", SampleAnimationFromScript)                                              \
    X("VelkaEngine.AnimationClip::Internal_CreateAnimationClip", clipbindings::Create)                                      \
    X("VelkaEngine.AnimationClip::get_length", clipbindings::Length)                                                        \
    X("VelkaEngine.AnimationClip::get_startTime", clipbindings::StartTime)                                                  \
    X("VelkaEngine.AnimationClip::get_stopTime", clipbindings::StopTime)                                                    \
    X("VelkaEngine.AnimationClip::get_frameRate", clipbindings::FrameRate)                                                  \
    X("VelkaEngine.AnimationClip::set_frameRate", clipbindings::SetFrameRate)                                               \
    X("VelkaEngine.AnimationClip::SetCurve", animationbindings::SetCurve)                                                   \
    X("VelkaEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity", animationbindings::EnsureQuaternionContinuity) \
    X("VelkaEngine.AnimationClip::INTERNAL_CALL_ClearCurves", animationbindings::ClearCurves)                               \
    X("VelkaEngine.AnimationClip::get_wrapMode", clipbindings::WrapMode)                                                    \
    X("VelkaEngine.AnimationClip::set_wrapMode", clipbindings::SetWrapMode)                                                 \
    X("VelkaEngine.AnimationClip::INTERNAL_get_localBounds", clipbindings::LocalBounds)                                     \
    X("VelkaEngine.AnimationClip::INTERNAL_set_localBounds", clipbindings::SetLocalBounds)                                  \
    X("VelkaEngine.AnimationClip::get_legacy", clipbindings::IsLegacy)                                                      \
    X("VelkaEngine.AnimationClip::set_legacy", clipbindings::SetLegacy)                                                     \
    X("VelkaEngine.AnimationClip::get_humanMotion", clipbindings::IsHumanMotion)                                            \
    X("VelkaEngine.AnimationClip::AddEventInternal", animationbindings::AddEvent)                                           \
    X("VelkaEngine.AnimationClip::SetEventsInternal", animationbindings::SetEvents)                                         \
    X("VelkaEngine.AnimationClip::GetEventsInternal", animationbindings::GetEvents)                                         \
    X("VelkaEngine.AnimationCurve::Cleanup", ScriptWrapperAnimationCurveCleanup)                                            \
    X("VelkaEngine.AnimationCurve::Evaluate", curvebindings::Evaluate)                                                      \
    X("VelkaEngine.AnimationCurve::AddKey", curvebindings::AddKey)                                                          \
    X("VelkaEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", curvebindings::AddKeyInternal)                           \
    X("VelkaEngine.AnimationCurve::INTERNAL_CALL_MoveKey", curvebindings::MoveKey)                                          \
    X("VelkaEngine.AnimationCurve::RemoveKey", curvebindings::RemoveKey)                                                    \
    X("VelkaEngine.AnimationCurve::get_length", curvebindings::Length)                                                      \
    X("VelkaEngine.AnimationCurve::SetKeys", curvebindings::SetKeys)                                                        \
    X("VelkaEngine.AnimationCurve::GetKey_Internal", curvebindings::GetKey)                                                 \
    X("VelkaEngine.AnimationCurve::GetKeys", curvebindings::GetKeys)                                                        \
    X("VelkaEngine.AnimationCurve::SmoothTangents", curvebindings::Smooth)                                                  \
    X("VelkaEngine.AnimationCurve::get_preWrapMode", curvebindings::GetPreWrapMode)                                         \
    X("VelkaEngine.AnimationCurve::set_preWrapMode", curvebindings::SetPreWrapMode)                                         \
    X("VelkaEngine.AnimationCurve::get_postWrapMode", curvebindings::GetPostWrapMode)                                       \
    X("VelkaEngine.AnimationCurve::set_postWrapMode", curvebindings::SetPostWrapMode)                                       \
    X("VelkaEngine.AnimationCurve::Init", ScriptWrapperAnimationCurveInit)                                                  \
    X("VelkaEngine.Animation::get_clip", animationbindings::GetClip)                                                        \
    X("VelkaEngine.Animation::set_clip", animationbindings::SetClip)                                                        \
    X("VelkaEngine.Animation::get_playAutomatically", animationbindings::GetPlayAutomatically)                              \
    X("VelkaEngine.Animation::set_playAutomatically", animationbindings::SetPlayAutomatically)                              \
    X("VelkaEngine.Animation::get_wrapMode", animationbindings::GetWrapMode)                                                \
    X("VelkaEngine.Animation::set_wrapMode", animationbindings::SetWrapMode)                                                \
    X("VelkaEngine.Animation::INTERNAL_CALL_Stop", animationbindings::StopAll)                                              \
    X("VelkaEngine.Animation::Internal_StopByName", animationbindings::StopByName)                                          \
    X("VelkaEngine.Animation::Internal_RewindByName", animationbindings::RewindByName)                                      \
    X("VelkaEngine.Animation::INTERNAL_CALL_Rewind", animationbindings::RewindAll)                                          \
    X("VelkaEngine.Animation::INTERNAL_CALL_Sample", animationbindings::Sample)                                             \
    X("VelkaEngine.Animation::get_isPlaying", animationbindings::GetIsPlaying)                                              \
    X("VelkaEngine.Animation::IsPlaying", animationbindings::IsPlaying)                                                     \
    X("VelkaEngine.Animation::Play", animationbindings::Play)                                                               \
    X("VelkaEngine.Animation::CrossFade", animationbindings::CrossFade)                                                     \
    X("VelkaEngine.Animation::Blend", animationbindings::Blend)                                                             \
    X("VelkaEngine.Animation::CrossFadeQueued", animationbindings::CrossFadeQueued)                                         \
    X("VelkaEngine.Animation::PlayQueued", animationbindings::PlayQueued)                                                   \
    X("VelkaEngine.Animation::AddClip", animationbindings::AddClip)                                                         \
    X("VelkaEngine.Animation::RemoveClip", animationbindings::RemoveClip)                                                   \
    X("VelkaEngine.Animation::GetClipCount", animationbindings::GetClipCount)                                               \
    X("VelkaEngine.Animation::RemoveClip2", animationbindings::RemoveClipByName)                                            \
    X("VelkaEngine.Animation::PlayDefaultAnimation", animationbindings::PlayDefault)                                        \
    X("VelkaEngine.Animation::INTERNAL_CALL_SyncLayer", animationbindings::SyncLayer)                                       \
    X("VelkaEngine.Animation::GetState", animationbindings::GetState)                                                       \
    X("VelkaEngine.Animation::GetStateAtIndex", animationbindings::GetStateAtIndex)                                         \
    X("VelkaEngine.Animation::GetStateCount", animationbindings::GetStateCount)                                             \
    X("VelkaEngine.Animation::get_animatePhysics", animationbindings::GetAnimatePhysics)                                    \
    X("VelkaEngine.Animation::set_animatePhysics", animationbindings::SetAnimatePhysics)                                    \
    X("VelkaEngine.Animation::get_animateOnlyIfVisible", animationbindings::GetAnimateOnlyIfVisible)                        \
    X("VelkaEngine.Animation::set_animateOnlyIfVisible", animationbindings::SetAnimateOnlyIfVisible)                        \
    X("VelkaEngine.Animation::get_cullingType", animationbindings::GetCullingType)                                          \
    X("VelkaEngine.Animation::set_cullingType", animationbindings::SetCullingType)                                          \
    X("VelkaEngine.Animation::INTERNAL_get_localBounds", animationbindings::GetLocalBounds)                                 \
    X("VelkaEngine.Animation::INTERNAL_set_localBounds", animationbindings::SetLocalBounds)                                 \
    X("VelkaEngine.AnimationState::get_enabled", statebindings::GetEnabled)                                                 \
    X("VelkaEngine.AnimationState::set_enabled", statebindings::SetEnabled)                                                 \
    X("VelkaEngine.AnimationState::get_weight", statebindings::GetWeight)                                                   \
    X("VelkaEngine.AnimationState::set_weight", statebindings::SetWeight)                                                   \
    X("VelkaEngine.AnimationState::get_wrapMode", statebindings::GetWrapMode)                                               \
    X("VelkaEngine.AnimationState::set_wrapMode", statebindings::SetWrapMode)                                               \
    X("VelkaEngine.AnimationState::get_time", statebindings::GetTime)                                                       \
    X("VelkaEngine.AnimationState::set_time", statebindings::SetTime)                                                       \
    X("VelkaEngine.AnimationState::get_normalizedTime", statebindings::GetNormalizedTime)                                   \
    X("VelkaEngine.AnimationState::set_normalizedTime", statebindings::SetNormalizedTime)                                   \
    X("VelkaEngine.AnimationState::get_speed", statebindings::GetSpeed)                                                     \
    X("VelkaEngine.AnimationState::set_speed", statebindings::SetSpeed)                                                     \
    X("VelkaEngine.AnimationState::get_normalizedSpeed", statebindings::GetNormalizedSpeed)                                 \
    X("VelkaEngine.AnimationState::set_normalizedSpeed", statebindings::SetNormalizedSpeed)                                 \
    X("VelkaEngine.AnimationState::get_length", statebindings::GetLength)                                                   \
    X("VelkaEngine.AnimationState::get_layer", statebindings::GetLayer)                                                     \
    X("VelkaEngine.AnimationState::set_layer", statebindings::SetLayer)                                                     \
    X("VelkaEngine.AnimationState::get_clip", statebindings::GetClip)                                                       \
    X("VelkaEngine.AnimationState::AddMixingTransform", statebindings::AddMixingTransform)                                  \
    X("VelkaEngine.AnimationState::RemoveMixingTransform", statebindings::RemoveMixingTransform)                            \
    X("VelkaEngine.AnimationState::get_name", statebindings::GetName)                                                       \
    X("VelkaEngine.AnimationState::set_name", statebindings::SetName)                                                       \
    X("VelkaEngine.AnimationState::get_blendMode", statebindings::GetBlendMode)                                             \
    X("VelkaEngine.AnimationState::set_blendMode", statebindings::SetBlendMode)
VELKA_INTERNAL_CALL_TABLE(kAnimationClipInternalCalls, VELKA_ANIMATION_CLIP_BINDINGS_LIST)
#undef VELKA_ANIMATION_CLIP_BINDINGS_LIST

void RegisterAnimationClipInternalCalls() { RegisterInternalCallTable(kMotionInternalCalls); }
// Registers the large table, with the clips, curves, components and states, while the function
// above registers Motion's short one despite being named after clips. Both have to run: the
// average speed and looping queries are found only in Motion's table, length and frame rate only
// in this one.
void RegisterAnimationInternalCalls() { RegisterInternalCallTable(kAnimationClipInternalCalls); }
