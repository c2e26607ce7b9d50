// Reads fuzzed standalone animation runtime blobs (skeletons, skeleton poses,
// value-array constants, controller constants, states, blend-tree nodes,
// avatar constants) through the native and the byte-swapping streamed
// readers and the read-by-name reader (through the type's own tree in either
// byte order); a read that runs past the bytes is dropped, a skeleton that
// fails validation too. What is left is evaluated (global and local poses,
// muscles, value arrays laid out by the constant, gathered and blended;
// controllers that pass their load checks get their memory and workspace and
// run their state machines; blend trees that pass theirs are evaluated;
// avatars that pass theirs get their run-time blobs and steps, the
// write-pose step among them) where
// the sanitizers see any count or index the reader let through.
// Input: one mode byte (kind = mode % 7: skeleton, pose, value-array
// constant, controller constant, state, blend-tree node, avatar constant;
// reader = mode / 7 % 4: native, swapped, by name, by name swapped), then the stored bytes.
// Built with VELKA_ANIMATION_BLOB_SEEDS it is instead the seed writer:
//   VelkaAnimationBlobSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/controller/ControllerValidation.h"
#include "Runtime/Core/Logging/LogAssert.h"

#ifdef VELKA_ANIMATION_BLOB_SEEDS
namespace
{
// The first byte picks the blob kind and the reader.
constexpr int kKinds = int(kAnimatorBlobKindCount) + int(kControllerBlobKindCount) + 1;
// The kinds run in one sequence: the animator blobs from 0, the controller blobs after them, the
// avatar last. With three of each of the first two, the avatar is 6.
constexpr int kAvatarKind = kKinds - 1;

// Packs kind and reader into one byte the way LLVMFuzzerTestOneInput unpacks them, so the two must
// change together. Kind 4 with reader 3 gives 4 + 7 * 3 = 25, and back again 25 % 7 = 4 and 25 / 7
// % 4 = 3. The largest value, 6 + 7 * 3 = 27, fits the byte easily.
uint8_t ModeOf(int kind, const SerializedFixture& fixture, bool withTypeTree)
{
    // Bit 0 is the byte order, bit 1 the read by name: a swapped fixture with a type tree becomes
    // 3.
    const int reader = (withTypeTree ? 2 : 0) + (fixture.swapped ? 1 : 0);
    return uint8_t(kind + kKinds * reader);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // Collected with &= so that one failed write does not stop the seeds after it; the exit code
    // still reports the failure.
    bool ok = true;
    for (const AnimatorBlobStream& stream : MakeAnimatorBlobStreams())
    {
        SerializeByteArray seed;
        // The mode byte has to come first, since the fuzz entry point takes data[0] off before it
        // treats the rest as stored bytes.
        seed.push_back(ModeOf(int(stream.kind), stream.fixture, stream.withTypeTree));
        seed.insert(seed.end(), stream.fixture.data.begin(), stream.fixture.data.end());
        ok &= WriteSeedFile(argv[1], stream.name, seed);
    }
    for (const ControllerBlobStream& stream : MakeControllerBlobStreams())
    {
        SerializeByteArray seed;
        // Controller kinds count from 0 in their own enum, so they are shifted past the animator
        // kinds to keep the two from colliding in the mode byte.
        seed.push_back(ModeOf(int(kAnimatorBlobKindCount) + int(stream.kind), stream.fixture, stream.withTypeTree));
        seed.insert(seed.end(), stream.fixture.data.begin(), stream.fixture.data.end());
        ok &= WriteSeedFile(argv[1], stream.name, seed);
    }
    // The intact and the damaged avatars are joined in one list because both are written in the
    // same way, with the same kind.
    std::vector<AvatarBlobStream> avatars = MakeAvatarBlobStreams();
    for (AvatarBlobStream& stream : MakeDamagedAvatarBlobStreams())
        avatars.push_back(std::move(stream));
    for (const AvatarBlobStream& stream : avatars)
    {
        SerializeByteArray seed;
        seed.push_back(ModeOf(kAvatarKind, stream.fixture, stream.withTypeTree));
        seed.insert(seed.end(), stream.fixture.data.begin(), stream.fixture.data.end());
        ok &= WriteSeedFile(argv[1], stream.name, seed);
    }
    return ok ? 0 : 1;
}
#else
namespace
{
// Repeats the constant of the seed-writer branch. If the two differed, the seeds would decode to
// another kind and reader than they were written for.
constexpr int kKinds = int(kAnimatorBlobKindCount) + int(kControllerBlobKindCount) + 1;
constexpr int kAvatarKind = kKinds - 1;

// Holds one type tree per kind, made from default-constructed objects. The index of a tree is the
// kind taken from the mode byte, so a new kind needs its tree here as well as its case in the
// switch.
struct FuzzState
{
    TypeTree trees[kKinds];

    FuzzState()
    {
        // Registered before the first tree is generated, so the callback is already in place for
        // whatever gets logged from then on.
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Skeleton skeleton;
        GenerateTypeTree(skeleton, trees[kAnimatorBlobSkeleton]);
        SkeletonPose pose;
        GenerateTypeTree(pose, trees[kAnimatorBlobSkeletonPose]);
        ValueArrayConstant constant;
        GenerateTypeTree(constant, trees[kAnimatorBlobValueArrayConstant]);
        ControllerConstant controller;
        // The same shift past the animator kinds as in the mode byte; without it this tree would
        // land on the slot of an animator kind.
        GenerateTypeTree(controller, trees[int(kAnimatorBlobKindCount) + kControllerBlobController]);
        StateConstant state;
        GenerateTypeTree(state, trees[int(kAnimatorBlobKindCount) + kControllerBlobState]);
        BlendTreeNodeConstant node;
        GenerateTypeTree(node, trees[int(kAnimatorBlobKindCount) + kControllerBlobBlendTreeNode]);
        AvatarConstant avatar;
        GenerateTypeTree(avatar, trees[kAvatarKind]);
    }
};

// False when the read ran past the bytes.
template<class T>
bool Read(T& value, int reader, const TypeTree& tree, const SerializeByteArray& bytes, BlobAllocator& allocator)
{
    // Reads one blob with the chosen reader. The source refers to the caller's bytes and is
    // declared ahead of the transfers, so it outlives the cache that reads from it.
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    // The steps that the readers share. The transfer parameter is generic because the streamed and
    // the by-name readers are unrelated types here, while the cache each one returns from Init has
    // a common type.
    auto finish = [&](auto& transfer, CachedReader& cache) {
        // Has to be set before TransferRoot, as the blob's arrays are allocated while the transfer
        // runs.
        transfer.SetUserData(&allocator);
        cache.Open(source, 0, bytes.size());
        TransferRoot(transfer, value);
        // Asked while the cache is still open, and kept in a local so that Close can run before
        // the answer is returned.
        const bool whole = !cache.IsOutOfBounds();
        cache.Close();
        return whole;
    };
    switch (reader)
    {
    case 0:
    {
        StreamedBinaryRead<false> transfer;
        return finish(transfer, transfer.Init(0));
    }
    case 1:
    {
        StreamedBinaryRead<true> transfer;
        return finish(transfer, transfer.Init(kTransferSwapBytes));
    }
    // Readers 2 and 3, as the caller reduces the number modulo 4. Both walk the stored layout
    // given by the tree; 3 adds the swap flag.
    default:
    {
        SafeBinaryRead transfer;
        CachedReader& cache = transfer.Init(tree.Root(), 0, bytes.size(), reader == 3 ? UInt32(kTransferSwapBytes) : 0u,
                                            MemLabelId(MemLabelIdentifier::kMemDefault));
        return finish(transfer, cache);
    }
    }
}

// Takes a skeleton through global pose, local pose and muscles. The result matters only as
// something the caller can store; a rejected skeleton gives 0.
float EvaluateSkeleton(const Skeleton& skeleton)
{
    // Nothing below checks parent or node indices again, so validation has to come before the
    // first pose is made.
    std::string error;
    if (!ValidateSkeleton(skeleton, error))
        return 0;
    RuntimeAllocator allocator;
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    // Gives each node its own offset, so that nodes can be told apart: node 3 gets (3, 1, 0, 0).
    for (UInt32 i = 0; i < local->m_Count; ++i)
        local->m_X.Get()[i].t = math::float4(float(i), 1, 0, 0);
    // A round trip: the global pose is computed from the local one, then the local pose is
    // overwritten from the global. The first call needs the translations set just above.
    SkeletonPoseComputeGlobal(skeleton, *local, *global);
    SkeletonPoseComputeLocal(skeleton, *global, *local);
    float sum = 0;
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
    {
        // The muscles of a node are taken from the local pose and written back to the same node,
        // so the pose changes as the loop advances.
        const math::float4 muscles = NodeRotationToMuscles(skeleton, *local, SInt32(i));
        MusclesToNodeRotation(skeleton, *local, muscles, SInt32(i));
        sum += muscles.x + global->m_X.Get()[i].t.x + float(FindSkeletonNode(skeleton, skeleton.m_ID.Get()[i]));
    }
    // The count is unsigned: for an empty skeleton, count - 1 would wrap round and the cast would
    // pass a negative node index.
    if (skeleton.m_Count > 0)
        ComputeGlobalChain(skeleton, *local, *global, SInt32(skeleton.m_Count - 1), 0);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    return sum;
}

// A stored pose comes without a skeleton, so it is copied into a pose made for a fixed one. The
// stored count and the count of the target may therefore differ, and CopyPose has to cope with
// that.
float EvaluatePose(const SkeletonPose& pose)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(16, 0, allocator);
    SkeletonPose* copy = CreateSkeletonPose(*skeleton, allocator);
    CopyPose(pose, *copy);
    float sum = 0;
    // Bounded by the count of the copy, not by the one that came from the input.
    for (UInt32 i = 0; i < copy->m_Count; ++i)
        sum += copy->m_X.Get()[i].q.w;
    DestroySkeletonPose(copy, allocator);
    DestroySkeleton(skeleton, allocator);
    return sum;
}

// Unlike the skeleton, controller, tree and avatar paths, this one has no validation call:
// whatever constant was read lays out the arrays directly.
float EvaluateValues(const ValueArrayConstant& constant)
{
    RuntimeAllocator allocator;
    // Both arrays and both masks are laid out by the same constant, which lets the calls below
    // pair their entries.
    ValueArray* defaults = CreateValueArray(constant, allocator);
    ValueArray* values = CreateValueArray(constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ValueArrayMask* unwritten = CreateValueArrayMask(constant, allocator);
    ValueArrayMaskFill(*mask, true);
    ValueArrayMaskFill(*unwritten, true);
    // Maps the entries in reverse, so three entries give 2, 1, 0. Entries thus meet partners of
    // another position and possibly another type. An empty constant leaves the map empty and the
    // loop unentered.
    std::vector<SInt32> map(constant.m_ValueArray.size());
    for (UInt32 i = 0; i < constant.m_ValueArray.size(); ++i)
        map[i] = SInt32(constant.m_ValueArray.size() - 1 - i);
    ValueArrayGather(constant, *defaults, constant, *values, map.data());
    ValueArrayScatter(constant, *defaults, constant, *values, map.data());
    // The values are both an input and the destination, so the blend runs in place.
    ValueArrayBlend(*defaults, *values, *mask, 0.6f, false, *values, *unwritten);
    // An empty array has no first entry to take an ID from, so 0 is looked up instead.
    float sum = float(FindValueIndex(&constant, constant.m_ValueArray.empty() ? 0 : constant.m_ValueArray[0].m_ID));
    for (UInt32 i = 0; i < values->m_FloatValues.size(); ++i)
        sum += values->m_FloatValues[i];
    DestroyValueArrayMask(unwritten, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArray(defaults, allocator);
    return sum;
}
// Runs every state machine of a controller that passed its checks.
float EvaluateController(const ControllerConstant& constant)
{
    // Nothing is allocated before this check, so a refused controller can return without cleaning
    // up.
    std::string error;
    if (!ValidateControllerConstant(constant, error))
        return 0;
    RuntimeAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    // Supplies a non-null clip address. The eight entries share it, and it is static so that the
    // address stays valid between runs.
    static int clipObject;
    std::vector<ControllerClipEntry> clips(8);
    for (ControllerClipEntry& clip : clips)
    {
        clip.clip = &clipObject;
        clip.length = clip.muscleLength = 0.5f;
    }
    std::vector<std::vector<director::AnimationPlayable*>> nodes(workspace->m_StateMachineCount);
    // One more than the count, so that data() points at a real element even with no motion sets.
    std::vector<float> weights(workspace->m_MotionSetCount + 1, 1.0f);
    GotoStateInfo gotoInfo;
    float sum = 0;
    for (UInt32 s = 0; s < workspace->m_StateMachineCount; ++s)
    {
        // The count comes from the input, so the playables made per machine are capped: a claimed
        // 1000 gives 64.
        for (UInt32 i = 0; i < std::min<UInt32>(constant.m_StateMachineArray[s]->m_MotionSetCount, 64); ++i)
            nodes[s].push_back(director::AnimationPlayable::Create<director::AnimationMixerPlayable>(allocator));
        // Taken after the list is filled, since push_back may move its storage and leave an
        // earlier pointer dangling. The count published is the capped one.
        workspace->m_StateMachineOutput[s]->motionSetNodes = nodes[s].data();
        workspace->m_StateMachineOutput[s]->motionSetCount = UInt32(nodes[s].size());
    }
    // Eight steps of 0.1 add up to 0.8, longer than the clip length of 0.5. The steps are the
    // outer loop so that the machines advance side by side over the shared values.
    for (int step = 0; step < 8; ++step)
        for (UInt32 s = 0; s < workspace->m_StateMachineCount; ++s)
        {
            StateMachineInput input;
            input.deltaTime = 0.1f;
            input.clipTable = {clips.data(), UInt32(clips.size())};
            input.values = memory->m_Values.Get();
            input.motionSetWeights = weights.data();
            input.gotoInfo = &gotoInfo;
            // The first step uses another evaluation mode than the seven that follow it.
            input.evaluationMode = step == 0 ? 1 : 2;
            input.allocator = &allocator;
            EvaluateStateMachine(*constant.m_StateMachineArray[s], input, *workspace->m_StateMachineOutput[s], memory->StateMachine(s),
                                 *workspace->m_StateMachineWorkspace[s]);
            sum += memory->StateMachine(s).m_CurrentStatePreviousTime;
        }
    size_t size = 0;
    ControllerMemory* clone = CloneControllerMemory(*memory, allocator, size);
    sum += float(size);
    // The clone is released with a single Deallocate, whereas the original goes through
    // DestroyControllerMemory.
    allocator.Deallocate(clone);
    // The outputs in the workspace hold pointers to these nodes, so they are destroyed after the
    // last evaluation and while the allocator still exists.
    for (auto& list : nodes)
        for (director::AnimationPlayable* node : list)
            DestroyStatePlayable(node, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    return sum;
}

// Evaluates blend trees that passed their checks over the parameters.
float EvaluateTree(const BlendTreeConstant& tree)
{
    std::string error;
    if (!ValidateBlendTree(tree, error))
        return 0;
    RuntimeAllocator allocator;
    // Owns the fixture constant and defaults, which is why these have no destroy call below,
    // unlike the output and the workspace.
    ChainedBlobAllocator store;
    BlendTreeInput input;
    input.m_Constant = MakeFixtureControllerValues(store);
    ValueArray* values = MakeFixtureControllerDefaults(store);
    input.m_Values = values;
    BlendTreeOutput* output = CreateBlendTreeOutput(tree.m_NodeArray.size(), allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeArray.size(), allocator);
    float sum = 0;
    for (float x : {-1.0f, 0.0f, 0.3f, 2.0f})
    {
        // Writes through the array that the input already points at, so the next evaluation sees
        // it. The second parameter mirrors the first: 0.3 goes with 0.7, and 2 with -1.
        values->m_FloatValues[0] = x;
        values->m_FloatValues[1] = 1 - x;
        EvaluateBlendTree(tree, input, *output, *workspace, {});
        sum += output->m_Duration;
    }
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeOutput(output, allocator);
    return sum;
}
// Runs the avatar steps over a constant that passed its load checks.
float EvaluateAvatar(const AvatarConstant& constant)
{
    std::string error;
    if (!ValidateAvatarConstant(constant, error))
        return 0;
    // These pointers may be null, and a null one is skipped; a skeleton that is present must pass
    // its own check before the steps walk it.
    for (const OffsetPtr<Skeleton>* skeleton : {&constant.m_AvatarSkeleton, &constant.m_RootMotionSkeleton})
        if (!skeleton->IsNull() && !ValidateSkeleton(**skeleton, error))
            return 0;
    // Tested from the outside in, so that neither the human nor its skeleton is dereferenced when
    // null.
    if (!constant.m_Human.IsNull() && !constant.m_Human->m_Skeleton.IsNull() && !ValidateSkeleton(*constant.m_Human->m_Skeleton, error))
        return 0;
    RuntimeAllocator allocator;
    AvatarInput* input = CreateAvatarInput(allocator);
    AvatarMemory* memory = CreateAvatarMemory(allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(constant, allocator);
    AvatarOutput* output = CreateAvatarOutput(constant, false, true, allocator);
    if (!constant.m_AvatarSkeleton.IsNull())
    {
        // The write-pose step of an optimised hierarchy: no value bound, so
        // every node comes from the pose it falls back on.
        const Skeleton& skeleton = *constant.m_AvatarSkeleton;
        SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
        const ValueArray values;
        // One default slot per node, as the step receives a bare pointer without a count.
        const std::vector<SkeletonNodeValueSlots> slots(skeleton.m_Count);
        for (const OffsetPtr<SkeletonPose>* fallback : {&constant.m_AvatarSkeletonPose, &constant.m_DefaultPose})
            if (!fallback->IsNull())
                ValueArrayToSkeletonPose(skeleton, **fallback, values, slots.data(), *pose, nullptr, false);
        DestroySkeletonPose(pose, allocator);
    }
    input->m_StabilizeFeet = true;
    // The zero in the middle is a frame in which no time passes, so a step that divides by the
    // delta time is tried with it after a normal frame.
    for (float dt : {0.1f, 0.0f, 0.05f})
    {
        input->m_DeltaTime = dt;
        output->m_MotionOutput->m_DeltaTime = dt;
        output->m_MotionOutput->m_Velocity = math::float4(1, 0, 0, 0);
        // The memory, workspace and output carry over from step to step and from frame to frame,
        // so the order of these calls is part of what is tested.
        AvatarApplyRootMotion(constant, *input, *output, *memory, *workspace);
        AvatarFeetPivot(constant, *input, *memory, *workspace, *output);
        AvatarFootGoal(true, constant, *input, *memory, *workspace, *output);
        AvatarFootGoal(false, constant, *input, *memory, *workspace, *output);
        // Cleared at the end of the frame, so that the first frame alone runs with the flag as
        // CreateAvatarMemory left it.
        memory->m_FirstEval = false;
    }
    // The output may have no skeleton pose; it then adds 0.
    const float sum =
        memory->m_PivotWeight + memory->m_AvatarX.t.x + float(output->m_SkeletonPose != nullptr ? output->m_SkeletonPose->m_Count : 0);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first call and kept for the life of the process, so the type trees are not
    // generated again for each input.
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    // Any byte is valid, as larger values wrap: 255 gives kind 255 % 7 = 3 and reader 36 % 4 = 0.
    const int kind = data[0] % kKinds;
    const int reader = data[0] / kKinds % 4;
    const SerializeByteArray bytes(data + 1, data + size);
    const TypeTree& tree = state->trees[kind];
    // Declared before the blobs in the cases below, so it is destroyed after them; their arrays
    // live in it.
    ChainedBlobAllocator store;
    // Volatile, so that the compiler cannot drop the evaluations as unused work.
    volatile float sink = 0;
    switch (kind)
    {
    case kAnimatorBlobSkeleton:
    {
        Skeleton skeleton;
        if (Read(skeleton, reader, tree, bytes, store))
            sink = EvaluateSkeleton(skeleton);
        break;
    }
    case kAnimatorBlobSkeletonPose:
    {
        SkeletonPose pose;
        if (Read(pose, reader, tree, bytes, store))
            sink = EvaluatePose(pose);
        break;
    }
    case kAnimatorBlobValueArrayConstant:
    {
        ValueArrayConstant constant;
        if (Read(constant, reader, tree, bytes, store))
            sink = EvaluateValues(constant);
        break;
    }
    case int(kAnimatorBlobKindCount) + kControllerBlobController:
    {
        ControllerConstant constant;
        if (Read(constant, reader, tree, bytes, store))
            sink = EvaluateController(constant);
        break;
    }
    case kAvatarKind:
    {
        AvatarConstant constant;
        if (Read(constant, reader, tree, bytes, store))
            sink = EvaluateAvatar(constant);
        break;
    }
    case int(kAnimatorBlobKindCount) + kControllerBlobState:
    {
        StateConstant stored;
        // A state may store several blend trees; each non-null one is validated and evaluated by
        // itself.
        if (Read(stored, reader, tree, bytes, store))
            for (const OffsetPtr<BlendTreeConstant>& blendTree : stored.m_BlendTreeConstantArray)
                if (!blendTree.IsNull())
                    sink = sink + EvaluateTree(*blendTree);
        break;
    }
    // The remaining kind, the blend-tree node.
    default:
    {
        BlendTreeNodeConstant node;
        if (Read(node, reader, tree, bytes, store))
        {
            // The node alone, as the root of a tree whose children are missing.
            OffsetPtr<BlendTreeNodeConstant> slot;
            // The slot refers to the local node and the tree to the slot, so all three have to
            // stay in scope until EvaluateTree returns.
            slot.Set(&node);
            BlendTreeConstant single;
            single.m_NodeArray.Set(&slot, 1);
            sink = EvaluateTree(single);
        }
        break;
    }
    }
    (void)sink;
    // Zero for dropped and rejected input as well, which leaves libFuzzer free to keep it in the
    // corpus.
    return 0;
}
#endif
