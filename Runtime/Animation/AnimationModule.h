#pragma once
// The "Animation" module: its registration function, which the player stores
// in the module manager's table, adds the registration of the clip classes,
// the internal calls of the scripts' Motion, AnimationClip, AnimationCurve
// and AnimationState, and the set-up and clean-up of the binding caches
// (with the engine's custom bindings), the animator controller classes and
// the IAnimation interface. The rest of the module (the legacy
// component, the animator, the director) joins here as it comes.
// Threading: main thread, during start-up and shutdown.
void RegisterModule_Animation();
// The classes of the module in registration order.
void RegisterAnimationModuleClasses();
// "VelkaEngine.Motion::…" (the table of AnimationClip, AnimationCurve,
// Animation and AnimationState is RegisterAnimationInternalCalls').
void RegisterAnimationClipInternalCalls();
// All of the module's internal calls: Motion's, the module's tables in
// order, then the director's Playable table.
void RegisterAnimationModuleInternalCalls();
// The curve type-tree cache and the generic binding cache with the engine's
// custom bindings; their release.
void SetupAnimationBindings();
void CleanupAnimationBindings();
// The director's player-loop slots and its reading of the time manager.
void WriteDirectorPlayerLoopSlots();
// The Avatar and HumanTrait table (the humanoid tables), and the
// AvatarBuilder table.
void RegisterHumanTraitInternalCalls();
void RegisterAvatarInternalCalls();
// ReleaseAllScriptPlayables on the engine's clean-up and when play stops.
void RegisterScriptPlayableRelease();
void UnregisterScriptPlayableRelease();

struct InternalCallTable;
struct MonoObject;
// The scripts' AnimatorClipInfo and Animator in one table, and
// AnimatorUtility's; each registrar registers its table.
extern const InternalCallTable kAnimatorInternalCalls;
extern const InternalCallTable kAnimatorUtilityInternalCalls;
void RegisterAnimatorUtilityInternalCalls();
// The script-made animation, mixer and clip playables, and the controller
// playable's table.
extern const InternalCallTable kAnimationPlayableInternalCalls;
extern const InternalCallTable kAnimationMixerPlayableInternalCalls;
extern const InternalCallTable kAnimationClipPlayableInternalCalls;
extern const InternalCallTable kAnimatorControllerPlayableInternalCalls;
void RegisterAnimationPlayableInternalCalls();
// RuntimeAnimatorController's, AvatarBuilder's, Avatar's with HumanTrait's,
// and AnimatorOverrideController's tables.
extern const InternalCallTable kRuntimeAnimatorControllerInternalCalls;
extern const InternalCallTable kAvatarBuilderInternalCalls;
extern const InternalCallTable kAvatarInternalCalls;
extern const InternalCallTable kAnimatorOverrideControllerInternalCalls;
// AnimationClip's, AnimationCurve's, Animation's and AnimationState's one
// table, and Motion's.
extern const InternalCallTable kAnimationClipInternalCalls;
extern const InternalCallTable kMotionInternalCalls;
// The table that holds no names.
extern const InternalCallTable kAnimationModuleEmptyInternalCalls;
// The module's tables in registration order, ended by null.
const InternalCallTable* const* GetAnimationModuleInternalCallTables();
// "VelkaEngine.AnimationClip::SampleAnimation".
void SampleAnimationFromScript(MonoObject* self, MonoObject* go, float time);
