#pragma once
// The 155 humanoid curve names a clip binds to on the Animator class and
// their CRC-32 IDs, in humanoid curve index order: motion and root
// transforms, the four goals, the body muscles, both hands' finger muscles
// and the translation degrees of freedom. Built once per process (safe when
// several threads ask first), read-only afterwards.
#include <cstdint>

constexpr int kHumanCurveCount = 155;
constexpr int kHumanCurveNameSize = 128;

struct HumanCurveID
{
    int32_t index;
    uint32_t id;
};

void InitializeHumanCurves();
void InitializeHumanCurveNames();
void InitializeHumanCurveIDs();
// The humanoid curve index whose name has this ID, or -1.
int32_t FindHumanCurveIndex(uint32_t id);
const char* GetHumanCurveName(int index);
