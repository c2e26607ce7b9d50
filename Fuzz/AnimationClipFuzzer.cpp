// Reads fuzzed stored animation clips through the native and the
// byte-swapping streamed readers and the read-by-name reader (through the
// current layout's tree and a version-5 layout's, which converts), including
// the whole muscle-clip blob; then wakes the clip, asks its range, stats and
// speeds, and samples every curve of its muscle clip forwards and backwards,
// where the sanitizers see any count or index the reader let through.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name, 3 by name
// through the old layout), then the stored bytes.
// Built with VELKA_ANIMATION_CLIP_SEEDS it is instead the seed writer:
//   VelkaAnimationClipSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/FuzzedObjectRead.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start()
{
    StartObjectModel({&RegisterClass_AnimationClip});
    AnimationClip::InitializeClass();
}

StoredAnimationClip SeedClip(int version, bool compressed)
{
    StoredAnimationClip stored;
    stored.version = version;
    stored.animationType = version <= 5 ? 2 : -1;
    stored.compressed = compressed;
    stored.rotationCurves.push_back(MakeRotationCurve("Hips", {{0, Quaternionf()}, {1, Quaternionf(0, 0.6f, 0, 0.8f)}}));
    if (compressed)
    {
        StoredCompressedRotationCurve record;
        record.m_Path = "Hips";
        const uint32_t times[] = {0, 50, 125};
        record.m_Times.PackInts(times, 3);
        stored.compressedRotationCurves.push_back(record);
    }
    stored.floatCurves.push_back(MakeFloatCurve("", "MotionT.x", 95, {{0, 0}, {1, 1}}));
    stored.pptrCurves.push_back(MakePPtrCurve("Body", "m_Sprite", {0, 2}));
    stored.events = {MakeEvent(0.1f, "Step"), MakeEvent(0.8f, "Land")};
    FixtureMuscleClip& m = stored.muscle;
    m.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 2, 1}, {1, 1, 0, 0, 0}}}, {1.0f, {{0, 0, 0, 0, 5}}}, {1e9f, {}}});
    m.streamedCurveCount = 2;
    m.denseFrameCount = 3;
    m.denseCurveCount = 2;
    m.denseSampleRate = 2;
    m.denseSamples = {0, 1, 2, 3, 4, 5};
    m.constants = {7};
    m.bindingValues = {{1, 2, 3, 0}, {4, 5, 6, 1}};
    m.indices = {{0, 0}, {7, 4}};
    m.deltas = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    stored.muscleClipSize = 2048;
    return stored;
}

// The version-5 layout's tree, and its bytes in either order.
void OldLayout(bool bigEndian, TypeTree* tree, SerializeByteArray* bytes)
{
    SerializedFileDescription d = MakeAnimationClipFile(SeedClip(5, false), bigEndian, true);
    if (tree != nullptr)
        *tree = d.types[0].tree;
    if (bytes != nullptr)
        *bytes = d.objects[0].data;
}
} // namespace

#ifdef VELKA_ANIMATION_CLIP_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    Start();
    bool ok = true;
    int n = 0;
    auto add = [&](uint8_t mode, const SerializeByteArray& bytes) {
        ok &= WriteModeSeedFile(argv[1], "clip-" + std::to_string(n++), mode, bytes);
    };
    for (bool compressed : {false, true})
        for (int muscleVersion : {1, 2})
        {
            StoredAnimationClip stored = SeedClip(6, compressed);
            stored.muscleVersion = muscleVersion;
            add(0, MakeAnimationClipFile(stored, false, false).objects[0].data);
            add(1, MakeAnimationClipFile(stored, true, false).objects[0].data);
            add(2, MakeAnimationClipFile(stored, false, true).objects[0].data);
        }
    for (bool bigEndian : {false, true})
    {
        SerializeByteArray bytes;
        OldLayout(bigEndian, nullptr, &bytes);
        add(3, bytes);
    }
    return ok ? 0 : 1;
}
#else
namespace
{
struct FuzzState
{
    TypeTree currentTree;
    TypeTree oldTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        BuildTypeTree(*clip, currentTree, kDontRequireAllMetaFlags);
        DestroySingleObject(clip);
        OldLayout(false, &oldTree, nullptr);
    }
};


// Every curve of the muscle clip at a few times, forwards then back.
float SampleMuscleClip(const AnimationClip& clip)
{
    const ClipMuscleConstant* muscle = clip.GetMuscleClipPointer();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
        return 0;
    const Clip& curves = *muscle->m_Clip;
    std::vector<float> values(size_t(curves.GetCurveCount()) + 1);
    StreamedClipMemory memory(curves.m_StreamedClip.curveCount);
    float sum = 0;
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.5f, 1e6f, 0.1f})
    {
        SampleClip(curves, memory, t, values.data());
        for (float v : values)
            sum += v;
    }
    for (SInt32 index : muscle->m_IndexArray)
        if (index >= 0)
            sum += values[size_t(index)];
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    SerializeByteArray bytes(data + 1, data + size);
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    switch (mode)
    {
    case 0: ReadObjectFromBytes(*clip, bytes, kTransferFromFile); break;
    case 1: FuzzReadSwapped(*clip, bytes); break;
    case 2: FuzzReadByName(*clip, state->currentTree, bytes, GetAllowNameConversions()); break;
    default: FuzzReadByName(*clip, state->oldTree, bytes, GetAllowNameConversions()); break;
    }
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    volatile float sink = SampleMuscleClip(*clip) + clip->GetRange().second + clip->GetLength() + clip->GetApparentSpeed();
    (void)sink;
    clip->GetStats();
    clip->IsHumanMotion();
    clip->EnsureQuaternionContinuity();
    SerializeByteArray written;
    WriteObjectToBytes(*clip, written, 0);
    DestroySingleObject(clip);
    return 0;
}
#endif
