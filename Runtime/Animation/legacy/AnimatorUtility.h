#pragma once
// The animation module's services for skinning: the skin matrices of an
// optimised skinned renderer computed from the evaluated avatar skeleton of
// its animator, without bone transforms; and the optimisation of an animated
// character's hierarchy (its bone transforms removed but for the exposed
// ones, the skinned renderers left without bones) and its restoration.
// Threading: CalculateAnimatorSkinMatrices reads only the animator's pose
// blobs (a skinning job may run it once the animator's jobs are done); the
// rest is main thread.
// Errors: a missing skeleton, pose or bone gives false and writes nothing.
#include <cstdint>

class AnimationClip;
class Animator;
class Matrix4x4f;
class SkinnedMeshRenderer;
class Transform;
struct JobFence;
struct Skeleton;
namespace Velka
{
class GameObject;
}

struct CalculateSkinMatricesTask
{
    const Animator* animatorSource = nullptr;
    // The avatar skeleton node of each bone and of the root bone.
    const uint16_t* boneIndices = nullptr;
    int rootBoneIndex = 0;
    int boneCount = 0;
    // One per bone, or null for none.
    const Matrix4x4f* bindposes = nullptr;
    Matrix4x4f* output = nullptr;
};

bool CalculateAnimatorSkinMatrices(const CalculateSkinMatricesTask& task);
// The tasks as jobs behind fence (inline without a job queue): results[i]
// is task i's answer once the fence is synced. Tasks, their arrays and
// results stay alive and unchanged until then, and the animators' own jobs
// must be done.
void ScheduleAnimatorSkinMatrices(JobFence& fence, const CalculateSkinMatricesTask* tasks, bool* results, int count);

// The nearest animator at or above the renderer that has given up its
// transform hierarchy, or null.
Animator* FindSkinAnimator(SkinnedMeshRenderer& renderer);
// The renderers' hook (the player's wiring fills it): its mesh's bones mapped
// onto the animator's skeleton through the module interface, then the
// matrices; count 0 asks whether a skeleton drives the renderer.
bool CalculateRendererAnimatorSkinMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count);

// Both need an Animator on gameObject with a valid avatar; optimising one
// without its hierarchy, or restoring one with it, does nothing.
// exposedTransformPaths: bones kept as transforms, moved under gameObject.
void OptimizeTransformHierarchy(Velka::GameObject& gameObject, const char* const* exposedTransformPaths, int count);
// Every skeleton node again a transform in the default pose (existing ones
// reused by name), and the skinned renderers' bones and root bones restored.
void DeoptimizeTransformHierarchy(Velka::GameObject& gameObject);

// Poses gameObject's hierarchy from clip at time (wrapped by wrapMode): each
// curve with keys bound anew below the object and written; curves that bind
// to nothing are skipped.
void SampleAnimationClip(Velka::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);

// The transform at or below root under which the skeleton fits best: by the
// paths of its nodes (hierarchical), or by the names (nameHashes, one per
// node) its children carry. Null when nothing matches.
Transform* FindAvatarRootByNames(const Skeleton& skeleton, const uint32_t* nameHashes, Transform& root, bool hierarchical);
