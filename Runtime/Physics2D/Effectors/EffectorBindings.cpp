// The internal calls of "VelkaEngine.Effector2D" that are more than a stored
// property; the module's table in Physics2DBindings.cpp holds the effectors'
// plain properties (the components clamp, masks and selections are stored
// as given).
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Physics2DBindingCalls.h"
#include "Runtime/Physics2D/Physics2DBindingFunctions.h"

// A named namespace: the unity build joins this file with the others.
namespace effectorbindings
{
using physics2dcalls::Self;

int GetMask(MonoObject* self) { return int(Self<Effector2D>(self)->GetColliderMask()); }
void SetMask(MonoObject* self, int mask) { Self<Effector2D>(self)->SetColliderMask(uint32_t(mask)); }
bool RequiresCollider(MonoObject* self) { return Self<Effector2D>(self)->GetRequiresCollider(); }
bool DesignedForTrigger(MonoObject* self) { return Self<Effector2D>(self)->GetDesignedForTrigger(); }
bool DesignedForNonTrigger(MonoObject* self) { return Self<Effector2D>(self)->GetDesignedForNonTrigger(); }
} // namespace effectorbindings
