/*
 * Checks the fixed tables of humanoid bones and muscles: counts, names, parents, required bones,
 * default limits and the mapping between bone axes and muscles. Bones 0 to 23 are the body, 24 to
 * 38 the left hand and 39 to 53 the right; muscles 0 to 51, 52 to 71 and 72 to 91 follow the same
 * split. Selected queries, including ones out of range, are tried first, then each entry is
 * compared with a second copy of the table. A last test has several threads ask for a name list at
 * once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animator/Runtime/HumanTrait.h"

namespace
{
// The body table written out again here, independent of the code's list:
// name, parent, required, muscles of x, y, z.
struct BodyRow
{
    const char* name;
    // Index of another row in the same table, or -1 for the hips, which have no parent.
    int parent;
    bool required;
    // An entry of -1 marks an axis that no muscle drives.
    int muscle[3];
};
// A row's position is its bone index, so rows can't be reordered without changing the parent
// numbers. The muscle columns together hold 0 to 51 once each.
const BodyRow kExpectedBody[24] = {
    {"Hips", -1, true, {-1, -1, -1}},
    {"LeftUpperLeg", 0, true, {20, 19, 18}},
    {"RightUpperLeg", 0, true, {28, 27, 26}},
    {"LeftLowerLeg", 1, true, {22, -1, 21}},
    {"RightLowerLeg", 2, true, {30, -1, 29}},
    {"LeftFoot", 3, true, {-1, 24, 23}},
    {"RightFoot", 4, true, {-1, 32, 31}},
    {"Spine", 0, true, {2, 1, 0}},
    {"Chest", 7, false, {5, 4, 3}},
    {"Neck", 8, false, {8, 7, 6}},
    {"Head", 9, true, {11, 10, 9}},
    {"LeftShoulder", 8, false, {-1, 35, 34}},
    {"RightShoulder", 8, false, {-1, 44, 43}},
    {"LeftUpperArm", 11, true, {38, 37, 36}},
    {"RightUpperArm", 12, true, {47, 46, 45}},
    {"LeftLowerArm", 13, true, {40, -1, 39}},
    {"RightLowerArm", 14, true, {49, -1, 48}},
    {"LeftHand", 15, true, {-1, 42, 41}},
    {"RightHand", 16, true, {-1, 51, 50}},
    {"LeftToes", 5, false, {-1, -1, 25}},
    {"RightToes", 6, false, {-1, -1, 33}},
    {"LeftEye", 10, false, {-1, 13, 12}},
    {"RightEye", 10, false, {-1, 15, 14}},
    {"Jaw", 10, false, {-1, 17, 16}},
};
const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanges[3] = {"Proximal", "Intermediate", "Distal"};
const char* const kMotions[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// Hand-relative muscle of (phalanx, axis): proximal y Spread, z 1 Stretched;
// intermediate z 2 Stretched; distal z 3 Stretched.
int ExpectedHandMuscle(int i, int dof)
{
    // Each finger has three bones but four muscles, with Spread in the second slot, so the later
    // bones skip over it. Index 4 is the second finger's intermediate bone: on z it gives 1 * 4 +
    // 1 + 1 = 6, the slot of "2 Stretched".
    const int finger = i / 3, phalanx = i % 3;
    if (dof == 1 && phalanx == 0)
        return finger * 4 + 1;
    if (dof == 2)
        return finger * 4 + (phalanx == 0 ? 0 : phalanx + 1);
    return -1;
}

TEST(HumanTrait, CountsAndQueriesAnswerTheTableValues)
{
    // The 24 body bones plus 15 for each hand make 54; 52 body muscles plus 20 for each hand make
    // 92.
    EXPECT_EQ(HumanTrait::GetBoneCount(), 54);
    EXPECT_EQ(HumanTrait::GetMuscleCount(), 92);
    EXPECT_EQ(HumanTrait::GetRequiredBoneCount(), 15);
    EXPECT_EQ(hand::kBoneCount, 15);

    struct Case
    {
        int bone, dof, muscle;
    };
    // The last hand bone shows the sum: bone 53 is the right hand's bone 14, whose z axis has
    // local muscle 4 * 4 + 3 = 19, and 72 + 19 = 91. A bone or axis outside its range must give
    // -1, as an undriven axis does.
    const Case muscleFromBone[] = {{7, 0, 2},  {7, 2, 0},  {24, 1, 53}, {24, 2, 52},  {25, 1, -1}, {53, 2, 91}, {0, 0, -1},
                                   {0, 1, -1}, {0, 2, -1}, {24, 3, -1}, {24, -1, -1}, {-1, 0, -1}, {54, 2, -1}, {7, 3, -1}};
    for (const Case& c : muscleFromBone)
        EXPECT_EQ(HumanTrait::MuscleFromBone(c.bone, c.dof), c.muscle) << c.bone << "," << c.dof;

    // Muscles 71 and 72 lie on either side of the border between the hands, so they must map to
    // the last left and first right finger bones.
    const int boneFromMuscle[][2] = {{25, 19}, {71, 38}, {72, 39}, {92, -1}, {-1, -1}, {0, 7}, {16, 23}};
    for (const auto& c : boneFromMuscle)
        EXPECT_EQ(HumanTrait::BoneFromMuscle(c[0]), c[1]) << c[0];

    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(18), -90.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(18), 50.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(39), 80.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(53), -25.0f);
    // An index out of range answers 0 for a limit, unlike the -1 of the index queries.
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(-1), 0.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(92), 0.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(80), -50.0f); // Right Middle 1 Stretched
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(81), 7.5f);   // Right Middle Spread

    // Finger chains start at the hand, so 24 and 27 both have parent 17, while 25 hangs from the
    // bone just before it.
    const int parents[][2] = {{24, 17}, {39, 18}, {0, -1}, {54, -1}, {-1, -1}, {25, 24}, {27, 17}, {53, 52}};
    for (const auto& c : parents)
        EXPECT_EQ(HumanTrait::GetParentBone(c[0]), c[1]) << c[0];

    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_TRUE(HumanTrait::RequiredBone(10));
    EXPECT_FALSE(HumanTrait::RequiredBone(24));
    EXPECT_FALSE(HumanTrait::RequiredBone(-1));
}

TEST(HumanTrait, WholeTablesMatchTheListedBonesAndMuscles)
{
    InitializeHumanTraitNames();
    const std::vector<std::string>& bones = GetHumanBoneNames();
    const std::vector<std::string>& muscles = GetHumanMuscleNames();
    // The loops below index both lists without checks, so a wrong size has to end the test here.
    ASSERT_EQ(bones.size(), 54u);
    ASSERT_EQ(muscles.size(), 92u);

    // Counts how often each muscle is reached from a bone axis; a 0 at the end would mean an
    // unreachable muscle and a 2 a shared one.
    int muscleSeen[92];
    std::fill(std::begin(muscleSeen), std::end(muscleSeen), 0);
    for (int bone = 0; bone < 24; ++bone)
    {
        const BodyRow& row = kExpectedBody[bone];
        EXPECT_EQ(bones[bone], row.name);
        EXPECT_EQ(HumanTrait::GetParentBone(bone), row.parent) << bone;
        EXPECT_EQ(HumanTrait::RequiredBone(bone), row.required) << bone;
        for (int dof = 0; dof < 3; ++dof)
        {
            EXPECT_EQ(HumanTrait::MuscleFromBone(bone, dof), row.muscle[dof]) << bone << "," << dof;
            if (row.muscle[dof] >= 0)
            {
                ++muscleSeen[row.muscle[dof]];
                EXPECT_EQ(HumanTrait::BoneFromMuscle(row.muscle[dof]), bone);
            }
        }
    }
    for (int side = 0; side < 2; ++side)
    {
        const std::string prefix = side == 0 ? "Left " : "Right ";
        const int boneStart = side == 0 ? 24 : 39, muscleStart = side == 0 ? 52 : 72;
        for (int i = 0; i < 15; ++i)
        {
            const int bone = boneStart + i;
            EXPECT_EQ(bones[bone], prefix + kFingers[i / 3] + " " + kPhalanges[i % 3]);
            // The first bone of a finger hangs from its hand, 17 or 18; the others hang from the
            // previous index.
            EXPECT_EQ(HumanTrait::GetParentBone(bone), i % 3 == 0 ? (side == 0 ? 17 : 18) : bone - 1);
            EXPECT_FALSE(HumanTrait::RequiredBone(bone));
            for (int dof = 0; dof < 3; ++dof)
            {
                const int local = ExpectedHandMuscle(i, dof);
                // The -1 must be kept apart from the offset, or an undriven axis would turn into
                // muscle 51 or 71. For the right ring finger's spread, 13 + 72 gives 85.
                const int muscle = local < 0 ? -1 : local + muscleStart;
                EXPECT_EQ(HumanTrait::MuscleFromBone(bone, dof), muscle) << bone << "," << dof;
                if (muscle >= 0)
                {
                    ++muscleSeen[muscle];
                    EXPECT_EQ(HumanTrait::BoneFromMuscle(muscle), bone);
                }
            }
        }
        for (int m = 0; m < 20; ++m)
            EXPECT_EQ(muscles[muscleStart + m], prefix + kFingers[m / 4] + " " + kMotions[m % 4]);
    }
    // Every muscle drives exactly one axis.
    for (int m = 0; m < 92; ++m)
        EXPECT_EQ(muscleSeen[m], 1) << m;

    const std::pair<int, const char*> named[] = {
        {0, "Spine Front-Back"},        {20, "Left Upper Leg Twist In-Out"}, {42, "Left Hand In-Out"},        {51, "Right Hand In-Out"},
        {52, "Left Thumb 1 Stretched"}, {85, "Right Ring Spread"},           {91, "Right Little 3 Stretched"}};
    for (const auto& [index, name] : named)
        EXPECT_EQ(muscles[index], name);
    EXPECT_EQ(bones[24], "Left Thumb Proximal");
    EXPECT_EQ(bones[53], "Right Little Distal");

    // One past the last finger bone or muscle leaves only the side's prefix, with no finger name
    // after it.
    EXPECT_EQ(GetFingerBoneName(15, true), "Left ");
    EXPECT_EQ(GetFingerMuscleName(20, false), "Right ");
    EXPECT_EQ(GetBodyBoneName(23), "Jaw");
}

TEST(HumanTraitThreads, NameListsBuiltOnceWhenThreadsAskTogether)
{
    // Drops any lists left by earlier tests, so that the threads below really meet at the first
    // build.
    CleanupHumanTraitNames();
    const std::vector<std::string>* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the array needs no lock; the slots are read after
    // the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &GetHumanMuscleNames(); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ((*seen[0])[42], "Left Hand In-Out");
    // Initializing again must keep the existing list, so references already handed out stay valid.
    InitializeHumanTraitNames();
    EXPECT_EQ(&GetHumanMuscleNames(), seen[0]);
}
} // namespace
