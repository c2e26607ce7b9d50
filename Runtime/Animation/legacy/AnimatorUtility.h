#pragma once
// The animation module's services for skinning: the skin matrices of an
// optimised skinned renderer computed from the evaluated avatar skeleton of
// its animator, without bone transforms.
// Threading: CalculateAnimatorSkinMatrices reads only the animator's pose
// blobs (a skinning job may run it once the animator's jobs are done); the
// rest is main thread.
// Errors: a missing skeleton, pose or bone gives false and writes nothing.
#include <cstdint>

class Animator;
class Matrix4x4f;
class SkinnedMeshRenderer;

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

// The nearest animator at or above the renderer that has given up its
// transform hierarchy, or null.
Animator* FindSkinAnimator(SkinnedMeshRenderer& renderer);
// The renderer's hook: its mesh's bones mapped onto the animator's skeleton
// (through the module interface), then the matrices.
bool CalculateRendererAnimatorSkinMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count);

void InstallAnimatorSkinningHooks();
void UninstallAnimatorSkinningHooks();
