#pragma once
// The engine's custom property bindings of the animator: blend-shape weights
// of skinned meshes (20), material slots (21) and material properties (22)
// of renderers, the sprite of sprite renderers (23) and the enabled flag of
// script components (24). The animation module registers them into the
// process's binding cache at set-up. Main thread only.
class GenericBindingCache;

void RegisterEngineCustomBindings(GenericBindingCache& cache);

inline constexpr int kBlendShapeBindingType = 20;
inline constexpr int kSpriteRendererBindingType = 23;
inline constexpr int kBehaviourEnabledBindingType = 24;
