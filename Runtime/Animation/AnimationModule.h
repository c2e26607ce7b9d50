#pragma once
// The "Animation" module: its registration function, which the player stores
// in the module manager's table, adds the registration of the clip classes
// and the internal calls of the scripts' Motion and AnimationClip. The rest
// of the module (the legacy component, the animator, the director) joins
// here as it comes.
// Threading: main thread, during start-up and shutdown.
void RegisterModule_Animation();
// The classes of the module in registration order.
void RegisterAnimationModuleClasses();
// "VelkaEngine.Motion::…" and "VelkaEngine.AnimationClip::…".
void RegisterAnimationClipInternalCalls();
// "VelkaEngine.HumanTrait::…", the humanoid tables.
void RegisterHumanTraitInternalCalls();
