/*
 * Exposes the native rect transform to managed code through a table of name and function pairs,
 * and gives the undo calls a table whose rows all share one function that does nothing. Each rect
 * transform call first turns its managed object into the native one, which is also where a bad
 * object raises, and then makes one getter or setter call on it. Vectors and the rect cross the
 * boundary by pointer, not as return values. The code keeps no state of its own.
 */
#include "Runtime/Mono/RectTransformBindings.h"

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/RectTransform.h"

namespace
{
// The result is dereferenced with no null check, so every binding here relies on the lookup
// raising instead of returning null.
RectTransform& RectOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<RectTransform>(self); }

// The rect has a getter but no setter. The store comes after the lookup, so a call that raises
// leaves the caller's value untouched.
void RectTransform_INTERNAL_get_rect(MonoObject* self, Rectf* value) { *value = RectOf(self).GetRect(); }
void RectTransform_INTERNAL_get_anchorMin(MonoObject* self, Vector2f* value) { *value = RectOf(self).GetAnchorMin(); }
void RectTransform_INTERNAL_set_anchorMin(MonoObject* self, const Vector2f* value) { RectOf(self).SetAnchorMin(*value); }
void RectTransform_INTERNAL_get_anchorMax(MonoObject* self, Vector2f* value) { *value = RectOf(self).GetAnchorMax(); }
void RectTransform_INTERNAL_set_anchorMax(MonoObject* self, const Vector2f* value) { RectOf(self).SetAnchorMax(*value); }
void RectTransform_INTERNAL_get_anchoredPosition(MonoObject* self, Vector2f* value) { *value = RectOf(self).GetAnchoredPosition(); }
void RectTransform_INTERNAL_set_anchoredPosition(MonoObject* self, const Vector2f* value) { RectOf(self).SetAnchoredPosition(*value); }
void RectTransform_INTERNAL_get_sizeDelta(MonoObject* self, Vector2f* value) { *value = RectOf(self).GetSizeDelta(); }
void RectTransform_INTERNAL_set_sizeDelta(MonoObject* self, const Vector2f* value) { RectOf(self).SetSizeDelta(*value); }
void RectTransform_INTERNAL_get_pivot(MonoObject* self, Vector2f* value) { *value = RectOf(self).GetPivot(); }
void RectTransform_INTERNAL_set_pivot(MonoObject* self, const Vector2f* value) { RectOf(self).SetPivot(*value); }

// No object drives a rect transform in a player.
MonoObject* RectTransform_get_drivenByObject(MonoObject* self)
{
    // The result is dropped on purpose: the call is kept for its raise. Without it a destroyed
    // object would quietly answer null.
    RectOf(self);
    return nullptr;
}
// The driver passed in is ignored, so the getter still answers null after a set.
void RectTransform_set_drivenByObject(MonoObject* self, MonoObject*) { RectOf(self); }
int RectTransform_get_drivenProperties(MonoObject* self)
{
    // Kept for the raise, as above. The answer is 0 even after a set: storing 5 and reading back
    // gives 0.
    RectOf(self);
    return 0;
}
void RectTransform_set_drivenProperties(MonoObject* self, int) { RectOf(self); }
} // namespace

// clang-format off
#define VELKA_RECT_TRANSFORM_BINDINGS_LIST(X) \
    X("VelkaEngine.RectTransform::INTERNAL_get_rect", RectTransform_INTERNAL_get_rect) \
    X("VelkaEngine.RectTransform::INTERNAL_get_anchorMin", RectTransform_INTERNAL_get_anchorMin) \
    X("VelkaEngine.RectTransform::INTERNAL_set_anchorMin", RectTransform_INTERNAL_set_anchorMin) \
    X("VelkaEngine.RectTransform::INTERNAL_get_anchorMax", RectTransform_INTERNAL_get_anchorMax) \
    X("VelkaEngine.RectTransform::INTERNAL_set_anchorMax", RectTransform_INTERNAL_set_anchorMax) \
    X("VelkaEngine.RectTransform::INTERNAL_get_anchoredPosition", RectTransform_INTERNAL_get_anchoredPosition) \
    X("VelkaEngine.RectTransform::INTERNAL_set_anchoredPosition", RectTransform_INTERNAL_set_anchoredPosition) \
    X("VelkaEngine.RectTransform::INTERNAL_get_sizeDelta", RectTransform_INTERNAL_get_sizeDelta) \
    X("VelkaEngine.RectTransform::INTERNAL_set_sizeDelta", RectTransform_INTERNAL_set_sizeDelta) \
    X("VelkaEngine.RectTransform::INTERNAL_get_pivot", RectTransform_INTERNAL_get_pivot) \
    X("VelkaEngine.RectTransform::INTERNAL_set_pivot", RectTransform_INTERNAL_set_pivot) \
    X("VelkaEngine.RectTransform::get_drivenByObject", RectTransform_get_drivenByObject) \
    X("VelkaEngine.RectTransform::set_drivenByObject", RectTransform_set_drivenByObject) \
    X("VelkaEngine.RectTransform::get_drivenProperties", RectTransform_get_drivenProperties) \
    X("VelkaEngine.RectTransform::set_drivenProperties", RectTransform_set_drivenProperties)
// The functions above have internal linkage, so a new one needs a row in the list to be reachable
// from managed code. None of these names is in the raw call list, which matches whole names, so
// AddInternalCallToRuntime would register them the ordinary way.
VELKA_INTERNAL_CALL_TABLE(kRectTransformBindings, VELKA_RECT_TRANSFORM_BINDINGS_LIST)
#undef VELKA_RECT_TRANSFORM_BINDINGS_LIST

#define VELKA_RUNTIME_UNDO_BINDINGS_LIST(X) \
    X("VelkaEngine.RuntimeUndo::SetTransformParent", SharedInternalCall::DoNothing) \
    X("VelkaEngine.RuntimeUndo::RecordObject", SharedInternalCall::DoNothing) \
    X("VelkaEngine.RuntimeUndo::RecordObjects", SharedInternalCall::DoNothing)
VELKA_INTERNAL_CALL_TABLE(kRuntimeUndoBindings, VELKA_RUNTIME_UNDO_BINDINGS_LIST)
#undef VELKA_RUNTIME_UNDO_BINDINGS_LIST
// clang-format on
