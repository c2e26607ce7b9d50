#pragma once
// The fixed humanoid vocabulary: 54 human bones (24 body bones, then 15
// finger bones of the left hand and 15 of the right), 92 muscles (52 body
// muscles, then 20 per hand), which axis of which bone each muscle drives and
// the default ranges in degrees. The tables are constant; the two name lists
// are built once per process (safe when several threads ask first) and read
// only afterwards. Out-of-range indices answer -1, 0 or false.
#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/SkeletonOperations.h"

namespace human
{
constexpr int kLastBone = 24;
constexpr int kLastDoF = 52;
constexpr int kBoneCount = 54;
constexpr int kMuscleCount = 92;
constexpr int kLeftFingerBoneStart = 24;
constexpr int kRightFingerBoneStart = 39;
constexpr int kLeftFingerMuscleStart = 52;
constexpr int kRightFingerMuscleStart = 72;

// X(enum, name, parent, required, muscle x, y, z, min x, y, z, max x, y, z,
//   offset x, y, z, w, axis x, y, z, sign x, y, z, code)
#define VELKA_HUMAN_BODY_BONES(X)                                                                                                       \
    X(Hips, "Hips", -1, true, -1, -1, -1, -40, -40, -40, 40, 40, 40, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0)                                  \
    X(LeftUpperLeg, "LeftUpperLeg", 0, true, 20, 19, 18, -60, -60, -90, 60, 60, 50, -0.268f, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0)              \
    X(RightUpperLeg, "RightUpperLeg", 0, true, 28, 27, 26, -60, -60, -90, 60, 60, 50, -0.268f, 0, 0, 1, 1, 0, 0, -1, -1, 1, 0)          \
    X(LeftLowerLeg, "LeftLowerLeg", 1, true, 22, -1, 21, -90, 0, -80, 90, 0, 80, 0.839f, 0, 0, 1, 1, 0, 0, 1, 1, -1, 0)                 \
    X(RightLowerLeg, "RightLowerLeg", 2, true, 30, -1, 29, -90, 0, -80, 90, 0, 80, 0.839f, 0, 0, 1, 1, 0, 0, -1, 1, -1, 0)              \
    X(LeftFoot, "LeftFoot", 3, true, -1, 24, 23, 0, -30, -50, 0, 30, 50, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, -2)                              \
    X(RightFoot, "RightFoot", 4, true, -1, 32, 31, 0, -30, -50, 0, 30, 50, 0, 0, 0, 1, 1, 0, 0, 1, -1, 1, -2)                           \
    X(Spine, "Spine", 0, true, 2, 1, 0, -40, -40, -40, 40, 40, 40, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0)                                    \
    X(Chest, "Chest", 7, false, 5, 4, 3, -40, -40, -40, 40, 40, 40, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0)                                   \
    X(Neck, "Neck", 8, false, 8, 7, 6, -40, -40, -40, 40, 40, 40, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0)                                     \
    X(Head, "Head", 9, true, 11, 10, 9, -40, -40, -40, 40, 40, 40, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 2)                                    \
    X(LeftShoulder, "LeftShoulder", 8, false, -1, 35, 34, 0, -15, -15, 0, 15, 30, 0, 0, 0, 1, 0, 0, 1, 1, 1, -1, 0)                     \
    X(RightShoulder, "RightShoulder", 8, false, -1, 44, 43, 0, -15, -15, 0, 15, 30, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0)                    \
    X(LeftUpperArm, "LeftUpperArm", 11, true, 38, 37, 36, -90, -100, -60, 90, 100, 100, 0, 0.268f, 0.364f, 1, 0, 0, 1, 1, 1, -1, 0)     \
    X(RightUpperArm, "RightUpperArm", 12, true, 47, 46, 45, -90, -100, -60, 90, 100, 100, 0, -0.268f, -0.364f, 1, 0, 0, 1, -1, 1, 1, 0) \
    X(LeftLowerArm, "LeftLowerArm", 13, true, 40, -1, 39, -90, 0, -80, 90, 0, 80, 0, 0.839f, 0, 1, 0, 1, 0, 1, 1, -1, 0)                \
    X(RightLowerArm, "RightLowerArm", 14, true, 49, -1, 48, -90, 0, -80, 90, 0, 80, 0, -0.839f, 0, 1, 0, 1, 0, -1, 1, 1, 0)             \
    X(LeftHand, "LeftHand", 15, true, -1, 42, 41, 0, -40, -80, 0, 40, 80, 0, 0, 0, 1, 0, 0, 1, 1, 1, -1, 0)                             \
    X(RightHand, "RightHand", 16, true, -1, 51, 50, 0, -40, -80, 0, 40, 80, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0)                            \
    X(LeftToes, "LeftToes", 5, false, -1, -1, 25, 0, 0, -50, 0, 0, 50, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 3)                                 \
    X(RightToes, "RightToes", 6, false, -1, -1, 33, 0, 0, -50, 0, 0, 50, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 3)                               \
    X(LeftEye, "LeftEye", 10, false, -1, 13, 12, 0, -20, -10, 0, 20, 15, 0, 0, 0, 1, 1, 0, 0, 1, 1, -1, 3)                              \
    X(RightEye, "RightEye", 10, false, -1, 15, 14, 0, -20, -10, 0, 20, 15, 0, 0, 0, 1, 1, 0, 0, 1, -1, -1, 3)                           \
    X(Jaw, "Jaw", 10, false, -1, 17, 16, 0, -10, -10, 0, 10, 10, 0.09f, 0, 0, 1, 1, 0, 0, 1, 1, -1, 3)

enum Bones
{
#define VELKA_HUMAN_BONE_ENUM(e, ...) k##e,
    VELKA_HUMAN_BODY_BONES(VELKA_HUMAN_BONE_ENUM)
#undef VELKA_HUMAN_BONE_ENUM
};
static_assert(kJaw + 1 == kLastBone);

constexpr int kGoalCount = 4;
// Goal order: left foot, right foot, left hand, right hand.
constexpr int kGoalBone[kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
// Translation degrees of freedom, by bone.
constexpr int kTDoFBone[7] = {kSpine, kChest, kNeck, kLeftUpperLeg, kRightUpperLeg, kLeftShoulder, kRightShoulder};
} // namespace human

namespace hand
{
constexpr int kFingerCount = 5;
constexpr int kPhalangeCount = 3;
constexpr int kBoneCount = 15;
constexpr int kDoFCount = 20;
constexpr int kDoFPerFinger = 4;
enum Phalanges
{
    kProximal,
    kIntermediate,
    kDistal
};
enum FingerDoF
{
    kProximalDownUp, // "1 Stretched"
    kProximalInOut,  // "Spread"
    kIntermediateCloseOpen,
    kDistalCloseOpen
};
extern const char* const kFingerName[kFingerCount];
extern const char* const kPhalangeName[kPhalangeCount];
extern const char* const kFingerDoFName[kDoFPerFinger];
// Hand-relative muscle of axis dof of finger bone i, or -1.
int HandMuscleFromBoneDoF(int bone, int dof);
// Hand-relative finger bone of hand muscle m, or -1.
int HandBoneFromMuscle(int muscle);
const BoneAxesDefaults& DefaultFingerAxes(int bone);
} // namespace hand

namespace human
{
extern const char* const kBodyBoneName[kLastBone];
extern const char* const kBodyMuscleName[kLastDoF];
int BodyMuscleFromBoneDoF(int bone, int dof);
int BodyBoneFromMuscle(int muscle);
bool BodyBoneRequired(int bone);
int BodyBoneParent(int bone);
const BoneAxesDefaults& DefaultBoneAxes(int bone);
} // namespace human

std::string GetBodyBoneName(int bone);
std::string GetFingerBoneName(int bone, bool left);
std::string GetFingerMuscleName(int muscle, bool left);

void InitializeHumanTraitNames();
void CleanupHumanTraitNames();
// Built on first use when InitializeHumanTraitNames has not run.
const std::vector<std::string>& GetHumanMuscleNames();
const std::vector<std::string>& GetHumanBoneNames();

namespace HumanTrait
{
int GetBoneCount();
int GetMuscleCount();
int GetRequiredBoneCount();
int MuscleFromBone(int bone, int dof);
int BoneFromMuscle(int muscle);
bool RequiredBone(int bone);
int GetParentBone(int bone);
float GetMuscleDefaultMin(int muscle);
float GetMuscleDefaultMax(int muscle);
} // namespace HumanTrait
