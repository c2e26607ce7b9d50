#include "Runtime/Animator/Runtime/GenericValues.h"

#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"

namespace genericvalues
{
const char* const kGoalNames[] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kFingerNames[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMotions[] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kTDoFNames[] = {"Spine", "Chest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"};
const char* const kBodyMuscles[] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};
static_assert(std::size(kBodyMuscles) == 52);

struct Table
{
    std::vector<std::string> names;
    std::vector<uint32_t> hashes;
    Table()
    {
        for (const char* prefix : {"Motion", "Root"})
        {
            for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
                names.push_back(std::string(prefix) + axis);
        }
        for (const char* goal : kGoalNames)
            for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
                names.push_back(std::string(goal) + axis);
        for (const char* muscle : kBodyMuscles)
            names.emplace_back(muscle);
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (const char* finger : kFingerNames)
                for (const char* motion : kFingerMotions)
                    names.push_back(std::string(hand) + finger + "." + motion);
        for (const char* bone : kTDoFNames)
            for (const char* axis : {".x", ".y", ".z"})
                names.push_back(std::string(bone) + "TDOF" + axis);
        for (const std::string& name : names)
            hashes.push_back(ComputeCRC32(name.c_str(), name.size()));
    }
};

const Table& GetTable()
{
    static const Table table;
    return table;
}
} // namespace genericvalues

const char* GetGenericValueName(int index)
{
    const genericvalues::Table& table = genericvalues::GetTable();
    return index >= 0 && index < kGenericValueNameCount ? table.names[size_t(index)].c_str() : nullptr;
}

int FindGenericValueIndex(uint32_t crc)
{
    const genericvalues::Table& table = genericvalues::GetTable();
    for (int i = 0; i < kGenericValueNameCount; ++i)
        if (table.hashes[size_t(i)] == crc)
            return i;
    return -1;
}
