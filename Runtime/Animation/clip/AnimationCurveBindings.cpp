// The key calls of the scripts' AnimationCurve: adding a key with smoothed
// neighbours, moving a key, smoothing one key's tangents, and evaluating.
// Each raises the null-reference exception when the managed curve has no
// native curve.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Mono/InternalCalls.h"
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

// The managed Keyframe: time, value, in and out tangents, tangent mode.
struct ManagedKeyframe
{
    float time, value, inTangent, outTangent;
    int tangentMode;
};

float Evaluate(MonoObject* self, float time) { return Curve(self).Evaluate(time); }
int AddKey(MonoObject* self, float time, float value) { return AddCurveKeySmoothed(Curve(self), time, value); }
int MoveKey(MonoObject* self, int index, const ManagedKeyframe* key)
{
    AnimationCurve& curve = Curve(self);
    if (key == nullptr)
        Scripting::RaiseNullException("key");
    return MoveCurveKey(curve, index, KeyframeTpl<float>(key->time, key->value, key->inTangent, key->outTangent));
}
void Smooth(MonoObject* self, int index, float weight)
{
    AnimationCurve& curve = Curve(self);
    if (index >= 0 && index < curve.GetKeyCount())
        SmoothTangents(curve, index, weight);
}
int Length(MonoObject* self) { return Curve(self).GetKeyCount(); }
} // namespace curvebindings

void RegisterAnimationCurveInternalCalls()
{
    using namespace curvebindings;
    RegisterInternalCall("VelkaEngine.AnimationCurve::Evaluate", &Evaluate);
    RegisterInternalCall("VelkaEngine.AnimationCurve::AddKey", &AddKey);
    RegisterInternalCall("VelkaEngine.AnimationCurve::INTERNAL_CALL_MoveKey", &MoveKey);
    RegisterInternalCall("VelkaEngine.AnimationCurve::SmoothTangents", &Smooth);
    RegisterInternalCall("VelkaEngine.AnimationCurve::get_length", &Length);
}
