// The key calls of the scripts' AnimationCurve: adding, moving, removing and
// reading keys, replacing them all, smoothing one key's tangents, the wrap
// modes and evaluation. Each raises the null-reference exception "GetRef"
// when the managed curve has no native curve, and an index outside the keys
// raises the index exception named by the call.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// A named namespace: the unity build joins this file with the others.
namespace curvebindings
{
AnimationCurve& Curve(MonoObject* self)
{
    AnimationCurve* curve =
        self != nullptr ? *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize) : nullptr;
    if (curve == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *curve;
}

// The managed Keyframe begins with time, value, in and out tangents; what
// follows them (the tangent mode) the native key does not keep.
struct ManagedKeyframe
{
    float time, value, inTangent, outTangent;
    int tangentMode;
};
KeyframeTpl<float> ToNative(const ManagedKeyframe& key) { return KeyframeTpl<float>(key.time, key.value, key.inTangent, key.outTangent); }

void CheckIndex(const AnimationCurve& curve, int index, const char* operation)
{
    if (index < 0 || index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", operation);
}

float Evaluate(MonoObject* self, float time) { return Curve(self).Evaluate(time); }
int AddKey(MonoObject* self, float time, float value) { return AddCurveKeySmoothed(Curve(self), time, value); }
int AddKeyInternal(MonoObject* self, const ManagedKeyframe* key)
{
    AnimationCurve& curve = Curve(self);
    return curve.AddKey(ToNative(*key));
}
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
    curve.RemoveKeys(index, index + 1);
}
int Length(MonoObject* self) { return Curve(self).GetKeyCount(); }

MonoClass* KeyframeClass() { return GetBuiltinMonoClass("Keyframe", true); }

// The count is the array's length, and each element is read at the size
// the runtime gives the managed Keyframe, so no key is read past the array.
void SetKeys(MonoObject* self, MonoArray* keys)
{
    AnimationCurve& curve = Curve(self);
    const int count = keys != nullptr ? scripting_array_length(keys) : 0;
    const int size = count > 0 ? scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(keys))) : 0;
    if (count > 0 && size < int(sizeof(ManagedKeyframe)))
        Scripting::RaiseArgumentException("The keys are not Keyframe values");
    std::vector<KeyframeTpl<float>> native;
    native.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        ManagedKeyframe key;
        std::memcpy(&key, scripting_array_element_ptr(keys, i, size), sizeof key);
        native.push_back(ToNative(key));
    }
    std::stable_sort(native.begin(), native.end(),
                     [](const KeyframeTpl<float>& a, const KeyframeTpl<float>& b) { return a.time < b.time; });
    curve.ResizeUninitialized(int(native.size()));
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        curve.GetKey(i) = native[size_t(i)];
    curve.InvalidateCache();
}

ManagedKeyframe FromNative(const KeyframeTpl<float>& key) { return {key.time, key.value, key.inSlope, key.outSlope, 0}; }

ManagedKeyframe GetKey(MonoObject* self, int index)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "GetKey");
    return FromNative(curve.GetKey(index));
}

MonoArray* GetKeys(MonoObject* self)
{
    AnimationCurve& curve = Curve(self);
    MonoClass* klass = KeyframeClass();
    if (klass == nullptr || scripting_class_array_element_size(klass) < int(sizeof(ManagedKeyframe)))
        return nullptr;
    const int size = scripting_class_array_element_size(klass);
    MonoArray* array = scripting_array_new(klass, size, curve.GetKeyCount());
    for (int i = 0; array != nullptr && i < curve.GetKeyCount(); ++i)
    {
        const ManagedKeyframe key = FromNative(curve.GetKey(i));
        std::memcpy(scripting_array_element_ptr(array, i, size), &key, sizeof key);
    }
    return array;
}

void Smooth(MonoObject* self, int index, float weight)
{
    AnimationCurve& curve = Curve(self);
    CheckIndex(curve, index, "SmoothTangents");
    SmoothTangents(curve, index, weight);
}

int GetPreWrapMode(MonoObject* self) { return Curve(self).GetPreInfinity(); }
int GetPostWrapMode(MonoObject* self) { return Curve(self).GetPostInfinity(); }
// The setters invalidate the evaluation cache themselves.
void SetPreWrapMode(MonoObject* self, int mode) { Curve(self).SetPreInfinity(mode); }
void SetPostWrapMode(MonoObject* self, int mode) { Curve(self).SetPostInfinity(mode); }
} // namespace curvebindings

// The curve's own calls; Init and Cleanup, which make and free the native
// curve, stay with the scripting library's value holders.
#define VELKA_ANIMATION_CURVE_BINDINGS_LIST(X)                                                    \
    X("VelkaEngine.AnimationCurve::Evaluate", curvebindings::Evaluate)                            \
    X("VelkaEngine.AnimationCurve::AddKey", curvebindings::AddKey)                                \
    X("VelkaEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", curvebindings::AddKeyInternal) \
    X("VelkaEngine.AnimationCurve::INTERNAL_CALL_MoveKey", curvebindings::MoveKey)                \
    X("VelkaEngine.AnimationCurve::RemoveKey", curvebindings::RemoveKey)                          \
    X("VelkaEngine.AnimationCurve::get_length", curvebindings::Length)                            \
    X("VelkaEngine.AnimationCurve::SetKeys", curvebindings::SetKeys)                              \
    X("VelkaEngine.AnimationCurve::GetKey_Internal", curvebindings::GetKey)                       \
    X("VelkaEngine.AnimationCurve::GetKeys", curvebindings::GetKeys)                              \
    X("VelkaEngine.AnimationCurve::SmoothTangents", curvebindings::Smooth)                        \
    X("VelkaEngine.AnimationCurve::get_preWrapMode", curvebindings::GetPreWrapMode)               \
    X("VelkaEngine.AnimationCurve::set_preWrapMode", curvebindings::SetPreWrapMode)               \
    X("VelkaEngine.AnimationCurve::get_postWrapMode", curvebindings::GetPostWrapMode)             \
    X("VelkaEngine.AnimationCurve::set_postWrapMode", curvebindings::SetPostWrapMode)
VELKA_INTERNAL_CALL_TABLE(kAnimationCurveInternalCalls, VELKA_ANIMATION_CURVE_BINDINGS_LIST)
#undef VELKA_ANIMATION_CURVE_BINDINGS_LIST

void RegisterAnimationCurveInternalCalls() { RegisterInternalCallTable(kAnimationCurveInternalCalls); }
