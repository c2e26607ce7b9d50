/*
 * Fills a fixed table of curve names, hashes each into an index and ID pair, and sorts the pairs
 * so that an ID can be found by binary search. Both lookups run the once-only build first, so
 * callers need no setup. Names must be written before IDs, which are hashed from them.
 */
#include "Runtime/Animator/Runtime/HumanCurves.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"

namespace
{
char HumanCurveNames[kHumanCurveCount][kHumanCurveNameSize];
// Sorted by id after the build, so a pair's position is not its curve index; the index member
// carries that.
HumanCurveID HumanCurveIDs[kHumanCurveCount];
std::once_flag gHumanCurvesOnce;

// Appends what still fits, always NUL-terminated.
void Append(char* name, const char* text)
{
    const size_t used = strlen(name);
    // One byte is kept for the terminator, so a name holds at most 127 characters and longer text
    // is cut.
    const size_t room = kHumanCurveNameSize - 1 - used;
    const size_t length = std::min(room, strlen(text));
    memcpy(name + used, text, length);
    name[used + length] = '\0';
}

int Write(int index, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    char* name = HumanCurveNames[index];
    // Append continues at the terminator, so the name is emptied first to let a rebuild replace
    // old text.
    name[0] = '\0';
    Append(name, a);
    Append(name, b);
    Append(name, c);
    Append(name, d);
    return index + 1;
}

const char* const kAxes[4] = {".x", ".y", ".z", ".w"};

int WriteTQ(int index, const char* base)
{
    for (int i = 0; i < 3; ++i)
        index = Write(index, base, "T", kAxes[i]);
    for (int i = 0; i < 4; ++i)
        index = Write(index, base, "Q", kAxes[i]);
    return index;
}

void BuildHumanCurves()
{
    InitializeHumanCurveNames();
    InitializeHumanCurveIDs();
}
} // namespace

void InitializeHumanCurveNames()
{
    // The blocks follow each other: goals start at 14, body muscles at 42, fingers at 94 and
    // translation values at 134. A block that changes size shifts those after it.
    int index = 0;
    index = WriteTQ(index, "Motion");
    index = WriteTQ(index, "Root");
    for (int goal = 0; goal < human::kGoalCount; ++goal)
        index = WriteTQ(index, human::kBodyBoneName[human::kGoalBone[goal]]);
    for (int muscle = 0; muscle < human::kLastDoF; ++muscle)
        index = Write(index, human::kBodyMuscleName[muscle]);
    for (const char* side : {"LeftHand.", "RightHand."})
        for (int finger = 0; finger < hand::kFingerCount; ++finger)
            for (int motion = 0; motion < hand::kDoFPerFinger; ++motion)
                index = Write(index, side, hand::kFingerName[finger], ".", hand::kFingerDoFName[motion]);
    for (int tdof : human::kTDoFBone)
        for (int i = 0; i < 3; ++i)
            index = Write(index, human::kBodyBoneName[tdof], "TDOF", kAxes[i]);
}

void InitializeHumanCurveIDs()
{
    for (int i = 0; i < kHumanCurveCount; ++i)
        HumanCurveIDs[i] = {i, ComputeCRC32(HumanCurveNames[i])};
    std::sort(std::begin(HumanCurveIDs), std::end(HumanCurveIDs), [](const HumanCurveID& a, const HumanCurveID& b) { return a.id < b.id; });
}

void InitializeHumanCurves() { std::call_once(gHumanCurvesOnce, BuildHumanCurves); }

int32_t FindHumanCurveIndex(uint32_t id)
{
    InitializeHumanCurves();
    const HumanCurveID* found = std::lower_bound(std::begin(HumanCurveIDs), std::end(HumanCurveIDs), id,
                                                 [](const HumanCurveID& pair, uint32_t key) { return pair.id < key; });
    // lower_bound may stop at the end or at a larger ID, so both are ruled out before the index is
    // used.
    return found != std::end(HumanCurveIDs) && found->id == id ? found->index : -1;
}

const char* GetHumanCurveName(int index)
{
    InitializeHumanCurves();
    return index >= 0 && index < kHumanCurveCount ? HumanCurveNames[index] : "";
}
