// The internal calls of the scripts' Avatar, AvatarBuilder and the avatar
// query of HumanTrait. Each raises the null-reference exception for a
// missing avatar or game object.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the others.
namespace avatarbindings
{
Avatar& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Avatar>(self); }

bool IsValid(MonoObject* self) { return Self(self).IsValid(); }
bool IsHuman(MonoObject* self) { return Self(self).IsHuman(); }
void SetMuscleMinMax(MonoObject* self, int muscle, float min, float max) { Self(self).SetMuscleMinMax(muscle, min, max); }
void SetParameter(MonoObject* self, int parameter, float value) { Self(self).SetParameter(parameter, value); }
float GetAxisLength(MonoObject* self, int bone) { return Self(self).GetAxisLength(bone); }
void GetPreRotation(MonoObject* self, int bone, Quaternionf* out) { *out = Self(self).GetPreRotation(bone); }
void GetPostRotation(MonoObject* self, int bone, Quaternionf* out) { *out = Self(self).GetPostRotation(bone); }
void GetZYPostQ(MonoObject* self, int bone, const Quaternionf* parent, const Quaternionf* q, Quaternionf* out)
{
    *out = Self(self).GetZYPostQ(bone, *parent, *q);
}
void GetZYRoll(MonoObject* self, int bone, const Vector3f* uvw, Quaternionf* out) { *out = Self(self).GetZYRoll(bone, *uvw); }
void GetLimitSign(MonoObject* self, int bone, Vector3f* out) { *out = Self(self).GetLimitSign(bone); }
bool HasCollider(MonoObject* avatar, int bone) { return Self(avatar).HasCollider(bone); }

MonoObject* BuildGenericAvatar(MonoObject* go, MonoString* rootMotionName)
{
    if (go == nullptr)
        Scripting::RaiseNullException("go is null");
    Velka::GameObject* root = Scripting::GetNativeOrRaise<Velka::GameObject>(go);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    HumanDescription description;
    if (rootMotionName != nullptr)
        description.m_RootMotionTransformName = scripting_cpp_string_for(rootMotionName);
    const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *root, description, kGeneric, false, false);
    if (!error.empty())
        ErrorString(error.c_str());
    avatar->AwakeFromLoad(AwakeFromLoadMode(4));
    return Scripting::ScriptingWrapperFor(avatar);
}
} // namespace avatarbindings

void RegisterAvatarInternalCalls()
{
    using namespace avatarbindings;
    RegisterInternalCall("VelkaEngine.Avatar::get_isValid", &IsValid);
    RegisterInternalCall("VelkaEngine.Avatar::get_isHuman", &IsHuman);
    RegisterInternalCall("VelkaEngine.Avatar::SetMuscleMinMax", &SetMuscleMinMax);
    RegisterInternalCall("VelkaEngine.Avatar::SetParameter", &SetParameter);
    RegisterInternalCall("VelkaEngine.Avatar::GetAxisLength", &GetAxisLength);
    RegisterInternalCall("VelkaEngine.Avatar::GetPreRotation", &GetPreRotation);
    RegisterInternalCall("VelkaEngine.Avatar::GetPostRotation", &GetPostRotation);
    RegisterInternalCall("VelkaEngine.Avatar::INTERNAL_CALL_GetZYPostQ", &GetZYPostQ);
    RegisterInternalCall("VelkaEngine.Avatar::INTERNAL_CALL_GetZYRoll", &GetZYRoll);
    RegisterInternalCall("VelkaEngine.Avatar::GetLimitSign", &GetLimitSign);
    RegisterInternalCall("VelkaEngine.HumanTrait::HasCollider", &HasCollider);
    RegisterInternalCall("VelkaEngine.AvatarBuilder::BuildGenericAvatar", &BuildGenericAvatar);
}
