// The internal calls of CharacterController, and the hit record its moves
// hand to scripts.
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"

// CharacterController.
namespace controllerbindings
{
// Unwraps the managed object into its native controller. The bindings below dereference the result
// at once, so they rely on a missing native object being raised here and not handed on as null.
CharacterController* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<CharacterController>(self); }

// Vectors cross the managed boundary by address, so motion arrives as a pointer and the result
// goes back as a plain int of CollisionFlags bits. For example, 5 means the move touched something
// at the sides (1) and below (4).
int Move(MonoObject* self, const Vector3f* motion)
{
    CharacterController* controller = Self(self);
    // A vector with a NaN or infinite component is logged against the instance and never reaches
    // the controller. The 0 returned means "touched nothing"; the flags stored by the last real
    // move stay as they were, so isGrounded can still be true afterwards.
    if (!VELKA_FINITE_OR_LOG("CharacterController.Move", "the controller is left unchanged.", controller->GetInstanceID(), *motion))
        return 0;
    return controller->Move(*motion);
}
bool SimpleMove(MonoObject* self, const Vector3f* speed)
{
    CharacterController* controller = Self(self);
    // Unlike Move, a refused speed answers with the grounded state of the last accepted move, so a
    // script that polls the return value does not see the character leave the ground for one bad
    // frame.
    if (!VELKA_FINITE_OR_LOG("CharacterController.SimpleMove", "the controller is left unchanged.", controller->GetInstanceID(), *speed))
        return controller->IsGrounded();
    return controller->SimpleMove(*speed);
}
bool GetIsGrounded(MonoObject* self) { return Self(self)->IsGrounded(); }
// Vector results are written through the caller's pointer instead of being returned, which is why
// these entries carry the INTERNAL_ prefix in the list below.
void GetVelocity(MonoObject* self, Vector3f* value) { *value = Self(self)->GetVelocity(); }
int GetCollisionFlags(MonoObject* self) { return Self(self)->GetCollisionFlags(); }
float GetRadius(MonoObject* self) { return Self(self)->GetRadius(); }
// The scalar setters pass the value straight on; range checks belong to the component, so native
// callers and scripts get the same limits.
void SetRadius(MonoObject* self, float value) { Self(self)->SetRadius(value); }
float GetHeight(MonoObject* self) { return Self(self)->GetHeight(); }
void SetHeight(MonoObject* self, float value) { Self(self)->SetHeight(value); }
void GetCenter(MonoObject* self, Vector3f* value) { *value = Self(self)->GetCenter(); }
void SetCenter(MonoObject* self, const Vector3f* value) { Self(self)->SetCenter(*value); }
float GetSlopeLimit(MonoObject* self) { return Self(self)->GetSlopeLimit(); }
void SetSlopeLimit(MonoObject* self, float value) { Self(self)->SetSlopeLimit(value); }
float GetStepOffset(MonoObject* self) { return Self(self)->GetStepOffset(); }
void SetStepOffset(MonoObject* self, float value) { Self(self)->SetStepOffset(value); }
float GetSkinWidth(MonoObject* self) { return Self(self)->GetSkinWidth(); }
void SetSkinWidth(MonoObject* self, float value) { Self(self)->SetSkinWidth(value); }
bool GetDetectCollisions(MonoObject* self) { return Self(self)->GetDetectCollisions(); }
void SetDetectCollisions(MonoObject* self, bool value) { Self(self)->SetDetectCollisions(value); }
} // namespace controllerbindings

// Builds the managed twin of a hit field by field. The result is null when the managed class
// cannot be found or no object could be made, so the caller has to test it before sending the
// message.
void* ConvertControllerHitToManaged(const ControllerColliderHit& hit)
{
    using namespace physicsquerybindings;
    MonoClass* klass = physicsrecords::EngineClass(&CommonScriptingClasses::ControllerColliderHit, "ControllerColliderHit");
    MonoObject* managed = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    // Objects go in as references to their managed wrappers, plain values as copies. The fields
    // are found by name, so these strings must match the managed class exactly; a renamed field
    // there needs the same change here.
    StoreReference(managed, klass, "m_Controller", WrapperOf(hit.controller));
    StoreReference(managed, klass, "m_Collider", WrapperOf(hit.collider));
    StoreField(managed, klass, "m_Point", hit.point);
    StoreField(managed, klass, "m_Normal", hit.normal);
    StoreField(managed, klass, "m_MoveDirection", hit.moveDirection);
    StoreField(managed, klass, "m_MoveLength", hit.moveLength);
    StoreField(managed, klass, "m_Push", hit.push);
    return managed;
}

// Pairs the managed method name with the function that serves it. A new binding needs both the
// function above and an entry here. Methods that pass a vector use INTERNAL_CALL_, vector
// properties INTERNAL_get_ or INTERNAL_set_, and scalar properties plain get_ or set_.
#define VELKA_CHARACTER_CONTROLLER_BINDINGS_LIST(X)                                                     \
    X("VelkaEngine.CharacterController::INTERNAL_CALL_SimpleMove", controllerbindings::SimpleMove)      \
    X("VelkaEngine.CharacterController::INTERNAL_CALL_Move", controllerbindings::Move)                  \
    X("VelkaEngine.CharacterController::get_isGrounded", controllerbindings::GetIsGrounded)             \
    X("VelkaEngine.CharacterController::INTERNAL_get_velocity", controllerbindings::GetVelocity)        \
    X("VelkaEngine.CharacterController::get_collisionFlags", controllerbindings::GetCollisionFlags)     \
    X("VelkaEngine.CharacterController::get_radius", controllerbindings::GetRadius)                     \
    X("VelkaEngine.CharacterController::set_radius", controllerbindings::SetRadius)                     \
    X("VelkaEngine.CharacterController::get_height", controllerbindings::GetHeight)                     \
    X("VelkaEngine.CharacterController::set_height", controllerbindings::SetHeight)                     \
    X("VelkaEngine.CharacterController::INTERNAL_get_center", controllerbindings::GetCenter)            \
    X("VelkaEngine.CharacterController::INTERNAL_set_center", controllerbindings::SetCenter)            \
    X("VelkaEngine.CharacterController::get_slopeLimit", controllerbindings::GetSlopeLimit)             \
    X("VelkaEngine.CharacterController::set_slopeLimit", controllerbindings::SetSlopeLimit)             \
    X("VelkaEngine.CharacterController::get_stepOffset", controllerbindings::GetStepOffset)             \
    X("VelkaEngine.CharacterController::set_stepOffset", controllerbindings::SetStepOffset)             \
    X("VelkaEngine.CharacterController::get_skinWidth", controllerbindings::GetSkinWidth)               \
    X("VelkaEngine.CharacterController::set_skinWidth", controllerbindings::SetSkinWidth)               \
    X("VelkaEngine.CharacterController::get_detectCollisions", controllerbindings::GetDetectCollisions) \
    X("VelkaEngine.CharacterController::set_detectCollisions", controllerbindings::SetDetectCollisions)
// Expands the list into the table; the list macro is dropped right after, so its name does not
// leak into other code.
VELKA_INTERNAL_CALL_TABLE(kCharacterControllerBindings, VELKA_CHARACTER_CONTROLLER_BINDINGS_LIST)
#undef VELKA_CHARACTER_CONTROLLER_BINDINGS_LIST
