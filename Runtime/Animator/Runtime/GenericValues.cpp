/*
 * Builds one fixed list of value names with a matching list of hashes, and looks values up both
 * ways, from index to name and from hash to index. The first lookup constructs the lists; later
 * ones only read them. A name's position is its index, so the order of the construction loops
 * decides what each index means.
 */
#include "Runtime/Animator/Runtime/GenericValues.h"

#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"

namespace genericvalues
{
const char* const kGoalNames[] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kFingerNames[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMotions[] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kTDoFNames[] = {"Spine", "Chest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"};
// The body muscles are the human model's own names.
static_assert(human::kLastDoF == 52);

struct Table
{
    // The two vectors run in parallel: hashes[i] belongs to names[i].
    std::vector<std::string> names;
    std::vector<uint32_t> hashes;
    Table()
    {
        for (const char* prefix : {"Motion", "Root"})
        {
            for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
                names.push_back(std::string(prefix) + axis);
        }
        // Goals start at 14 with seven values each, so RightFootQ.w is 14 + 7 + 6 = 27.
        for (const char* goal : kGoalNames)
            for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
                names.push_back(std::string(goal) + axis);
        for (const char* muscle : human::kBodyMuscleName)
            names.emplace_back(muscle);
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (const char* finger : kFingerNames)
                for (const char* motion : kFingerMotions)
                    names.push_back(std::string(hand) + finger + "." + motion);
        // These start at 134 with three axes per bone: NeckTDOF.y is 134 + 2 * 3 + 1 = 141.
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

// The pointer stays valid because the table never changes after construction. An index out of
// range gives null.
const char* GetGenericValueName(int index)
{
    const genericvalues::Table& table = genericvalues::GetTable();
    return index >= 0 && index < kGenericValueNameCount ? table.names[size_t(index)].c_str() : nullptr;
}

int FindGenericValueIndex(uint32_t crc)
{
    const genericvalues::Table& table = genericvalues::GetTable();
    // Scanning upward makes the lowest index win if two names share a hash.
    for (int i = 0; i < kGenericValueNameCount; ++i)
        if (table.hashes[size_t(i)] == crc)
            return i;
    return -1;
}
