#pragma once
// Makes an Avatar at run time from a game object's transform hierarchy: a
// generic one over every transform under the root (optionally naming a
// root-motion transform), or a human one following a HumanDescription. The
// description is checked against the hierarchy first and the first problem
// is returned as "AvatarBuilder '<root name>': <problem>", leaving the avatar
// untouched. Node IDs are CRC-32 values of the transforms' paths from the
// top of the hierarchy. Work and memory are in proportion to the hierarchy.
// Main thread only; the builder keeps nothing between calls.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Avatar;
class Transform;
namespace Velka
{
class GameObject;
}

struct HumanBoneLimit
{
    Vector3f m_Min = Vector3f(0, 0, 0);
    Vector3f m_Max = Vector3f(0, 0, 0);
    Vector3f m_Neutral = Vector3f(0, 0, 0);
    float m_BoneLength = 0;
    // The minimum and maximum (degrees) replace the bone's defaults.
    bool m_CustomLimit = false;
};

struct HumanBoneMapping
{
    VelkaStr m_TransformName;
    VelkaStr m_HumanBoneName;
    HumanBoneLimit m_Limit;
};

struct SkeletonTransformPose
{
    VelkaStr m_TransformName;
    Vector3f m_Position = Vector3f(0, 0, 0);
    Quaternionf m_Rotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Scale = Vector3f(1, 1, 1);
    bool m_PoseSet = false;
};

struct HumanDescription
{
    std::vector<HumanBoneMapping> m_HumanBoneMappings;
    // The reference pose by transform name; the first entry is the root's.
    std::vector<SkeletonTransformPose> m_SkeletonPoses;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0;
    // Generic avatars only; empty for none.
    VelkaStr m_RootMotionTransformName;
    bool m_HasTDoF = false;
};

enum AvatarType
{
    kGeneric = 2,
    kHumanoid = 3
};

namespace AvatarBuilder
{
// readPose: the avatar pose starts from the transforms' local pose;
// filter: only the transforms named in m_SkeletonPoses are collected.
// Empty on success.
VelkaStr BuildAvatar(Avatar& avatar, Velka::GameObject& root, const HumanDescription& description, AvatarType type, bool readPose,
                     bool filter);
} // namespace AvatarBuilder
