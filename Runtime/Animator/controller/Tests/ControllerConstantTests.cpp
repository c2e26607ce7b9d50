/*
 * The tests read stored controllers, states and blend tree nodes through the two read paths, write
 * each value out again and compare the bytes with those of the current layout. Rows whose name has
 * a plain native version are checked by the first test, and the remaining, older ones by the
 * second. Later tests cover default values, how empty pointers are written, the single-clip
 * builder, and validation, where one damage at a time is put into a valid controller. Blob data
 * lives in a ChainedBlobAllocator declared ahead of the values that point into it, so it outlives
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"
#include "Runtime/Animator/controller/ControllerRenames.h"
#include "Runtime/Animator/controller/ControllerValidation.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The row decides the reader. With a type tree, fields are matched by name and old names are
// converted; without one, the bytes are read in the current layout, swapped if the row says so.
template<class T>
void ReadRow(const ControllerBlobStream& stream, T& value, BlobAllocator& allocator)
{
    if (stream.withTypeTree)
    {
        // The renames must be registered before the read, which looks stored names up in them.
        AllowNameConversions renames;
        RegisterControllerConstantRenames(renames);
        RegisterStateConstantRename(renames);
        SafeReadFixture(value, stream.fixture, &renames, &allocator);
    }
    else
        ReadFromBytes(value, stream.fixture.data, stream.fixture.swapped, 0, 0, size_t(-1), &allocator);
}

// Comparing these bytes stands in for comparing fields one by one: a transferred field that was
// lost or misread changes them.
template<class T>
SerializeByteArray Plain(T& value)
{
    SerializeByteArray out;
    WriteToBytes(value, out);
    return out;
}

// Rows of one value share the text before the first '-'. A name without a dash is kept whole,
// since find then gives npos and substr takes everything.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('-')); }

// The tree number indexes the tree array directly, not through m_BlendTreeConstantIndexArray.
// Neither index is checked here.
const BlendTreeNodeConstant& Node(const StateConstant& state, UInt32 tree, UInt32 node)
{
    return *state.m_BlendTreeConstantArray[tree]->m_NodeArray[node];
}
} // namespace

TEST(ControllerConstantStreams, CurrentRowsReadBackAsTheirNativeBytes)
{
    const std::vector<ControllerBlobStream> streams = MakeControllerBlobStreams();
    // The plain, unswapped rows serve twice: as the expected bytes for their name, and as the list
    // of names that are in the current layout.
    std::map<std::string, SerializeByteArray> native;
    for (const ControllerBlobStream& s : streams)
        if (!s.fixture.swapped && !s.withTypeTree)
            native[BaseName(s.name)] = s.fixture.data;
    // This has to stop the test when it fails, because operator[] below would quietly insert an
    // empty array for a missing name. The size expected next adds up to 36 bytes.
    ASSERT_EQ(native.size(), 5u);
    // Two empty arrays, an empty value array constant and an empty value array.
    EXPECT_EQ(native["ControllerEmpty"].size(), 4u + 4u + 4u + 6 * 4u);

    // Rows can be skipped below, so the count proves that the loop compared something.
    int checked = 0;
    for (const ControllerBlobStream& s : streams)
    {
        const std::string base = BaseName(s.name);
        // A name without native bytes is an older row, which the next test handles.
        if (native.count(base) == 0)
            continue;
        SCOPED_TRACE(s.name);
        ChainedBlobAllocator store;
        switch (s.kind)
        {
        case kControllerBlobController:
        {
            ControllerConstant value;
            ReadRow(s, value, store);
            // Whatever the byte order and read path of the row, the value must come out the same,
            // so all rows of a name share one expected array.
            EXPECT_EQ(Plain(value), native[base]);
            std::string error;
            EXPECT_TRUE(ValidateControllerConstant(value, error)) << error;
            break;
        }
        case kControllerBlobState:
        {
            StateConstant value;
            ReadRow(s, value, store);
            EXPECT_EQ(Plain(value), native[base]);
            break;
        }
        // The kinds not named above are read as a single blend tree node.
        default:
        {
            BlendTreeNodeConstant value;
            ReadRow(s, value, store);
            EXPECT_EQ(Plain(value), native[base]);
            break;
        }
        }
        ++checked;
    }
    // Five names with four rows each make 20 comparisons. A fixture added or dropped changes this
    // number.
    EXPECT_EQ(checked, 5 * 4);
}

// Takes exactly the rows the first test skips and checks that conversion fills in what older data
// lacks or names differently.
TEST(ControllerConstantStreams, OldVersionsAndNamesConvert)
{
    const std::vector<ControllerBlobStream> streams = MakeControllerBlobStreams();
    std::map<std::string, SerializeByteArray> native;
    for (const ControllerBlobStream& s : streams)
        if (!s.fixture.swapped && !s.withTypeTree)
            native[BaseName(s.name)] = s.fixture.data;
    int checked = 0;
    for (const ControllerBlobStream& s : streams)
    {
        const std::string base = BaseName(s.name);
        if (native.count(base) != 0)
            continue;
        SCOPED_TRACE(s.name);
        // Only the type tree reader can convert, so an old row without a type tree could not be
        // read correctly.
        ASSERT_TRUE(s.withTypeTree);
        ChainedBlobAllocator store;
        if (base == "ControllerOldLayerNames")
        {
            // Only names differ in this row, so after the renames the whole controller must match
            // the current bytes with no field patched.
            ControllerConstant value;
            ReadRow(s, value, store);
            ASSERT_EQ(value.m_LayerArray.size(), 3u);
            EXPECT_FLOAT_EQ(value.m_LayerArray[1]->m_DefaultWeight, 0.25f);
            EXPECT_EQ(Plain(value), native["ControllerThreeLayers"]);
        }
        else if (s.kind == kControllerBlobState)
        {
            StateConstant value;
            ReadRow(s, value, store);
            EXPECT_EQ(value.m_PathID, ComputeCRC32("Base Layer.Walk"));
            // Version 1 is expected to leave the cycle offset at 0, while the later old version
            // carries 0.3.
            EXPECT_FLOAT_EQ(value.m_CycleOffset, s.version == 1 ? 0.0f : 0.3f);
            // No index array before version 3: motion set i plays tree i.
            ASSERT_EQ(value.m_BlendTreeConstantIndexArray.size(), 2u);
            EXPECT_EQ(value.m_BlendTreeConstantIndexArray[0], 0);
            EXPECT_EQ(value.m_BlendTreeConstantIndexArray[1], 1);
            // Node 0 mixes and has no clip of its own. Its leaves are nodes 1 to 8 and play clips
            // 3 to 10, so leaf 1 gives clip 3.
            EXPECT_EQ(Node(value, 0, 0).m_ClipID, kNoClip);
            for (UInt32 leaf = 1; leaf <= 8; ++leaf)
                EXPECT_EQ(Node(value, 0, leaf).m_ClipID, leaf + 2);
            // Version 1 has no offset to give, so the one known difference is levelled out before
            // the byte comparison. Everything else must then equal the current version.
            value.m_CycleOffset = 0.3f;
            EXPECT_EQ(Plain(value), native["StateV3"]);
        }
        else
        {
            BlendTreeNodeConstant value;
            ReadRow(s, value, store);
            // An old node must get its thresholds inside 1D data, with the other two data pointers
            // left null. The pointer is asserted first because the next line dereferences it.
            ASSERT_FALSE(value.m_Blend1dData.IsNull());
            const BlobArray<float>& thresholds = value.m_Blend1dData->m_ChildThresholdArray;
            ASSERT_EQ(thresholds.size(), 3u);
            EXPECT_FLOAT_EQ(thresholds[2], 0.1f);
            EXPECT_TRUE(value.m_Blend2dData.IsNull());
            EXPECT_TRUE(value.m_BlendDirectData.IsNull());
            EXPECT_EQ(value.m_ChildIndices.size(), 3u);
        }
        ++checked;
    }
    // Four old names with two rows each make 8.
    EXPECT_EQ(checked, 4 * 2);
}

// Defaults matter because a field absent from old data keeps the value its constructor gave it.
TEST(ControllerConstant, DefaultsAndStoredNames)
{
    ConditionConstant condition;
    EXPECT_EQ(condition.m_ConditionMode, UInt32(kConditionIf));
    TransitionConstant transition;
    EXPECT_FLOAT_EQ(transition.m_ExitTime, 0.9f);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_FALSE(transition.m_HasExitTime);
    StateConstant state;
    EXPECT_FLOAT_EQ(state.m_Speed, 1.0f);
    EXPECT_TRUE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Loop);
    LayerConstant layer;
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
    BlendTreeNodeConstant node;
    EXPECT_EQ(node.m_ClipID, kNoClip);
    EXPECT_EQ(node.m_BlendEventID, kNoBlendEvent);
    // A fresh node has no clip, and it must not pass for a leaf.
    EXPECT_FALSE(node.IsLeaf());

    // The cast is part of the stored field name. Type tree reading matches names, so changing this
    // text would cut the field off from existing data.
    TypeTree tree;
    GenerateTypeTree(layer, tree);
    bool found = false;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        found |= std::string(it.Name()) == "(int&)m_LayerBlendingMode" && std::string(it.Type()) == "int";
    EXPECT_TRUE(found);

    // An empty skeleton mask is written as an empty mask.
    ChainedBlobAllocator store;
    {
        // A writer with the blob storage links in what it writes for empty pointers.
        BlendTreeNodeConstant bare;
        // The writer is put together by hand because Plain gives no way to hand it the blob
        // storage as user data.
        SerializeByteArray scratch;
        ByteArrayCacheWriter sink(scratch);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        writer.SetUserData(&store);
        cache.Open(sink);
        TransferRoot(writer, bare);
        // Closing comes before scratch is compared, since the cached writer may still hold bytes
        // until then.
        ASSERT_TRUE(cache.Close());
        EXPECT_FALSE(bare.m_Blend1dData.IsNull());
        EXPECT_FALSE(bare.m_Blend2dData.IsNull());
        EXPECT_FALSE(bare.m_BlendDirectData.IsNull());
        EXPECT_EQ(bare.m_Blend2dData->m_ChildPositionArray.size(), 0u);
        // Linking in empty data must not change the output: without blob storage the same bytes
        // are written and the pointers stay null.
        BlendTreeNodeConstant plain;
        EXPECT_EQ(scratch, Plain(plain));
        EXPECT_TRUE(plain.m_Blend1dData.IsNull());
    }
    LayerConstant withMask;
    // The mask is constructed inside the store's memory, so no delete belongs to it.
    withMask.m_SkeletonMask.Set(new (store.Allocate(sizeof(SkeletonMask), alignof(SkeletonMask))) SkeletonMask());
    EXPECT_EQ(Plain(layer), Plain(withMask));
    // A layer read from data keeps its stored IK pass.
    withMask.m_IKPass = false;
    // False is the opposite of the constructor's default, so a reader that skipped the field would
    // be caught.
    SerializeByteArray bytes = Plain(withMask);
    LayerConstant read;
    ReadFromBytes(read, bytes, false, 0, 0, size_t(-1), &store);
    EXPECT_FALSE(read.m_IKPass);
    EXPECT_FALSE(read.m_SkeletonMask.IsNull());
}

TEST(ControllerConstant, SingleClipControllerPlaysClipZeroEverywhere)
{
    ChainedBlobAllocator store;
    ControllerConstant* source = MakeFixtureController(1, store);
    ControllerConstant* single = BuildSingleClipController("Run", *source, store);
    std::string error;
    // Validation is asserted first because the lines below index and dereference without checks of
    // their own.
    ASSERT_TRUE(ValidateControllerConstant(*single, error)) << error;
    ASSERT_EQ(single->m_LayerArray.size(), 1u);
    const LayerConstant& layer = *single->m_LayerArray[0];
    EXPECT_TRUE(HumanPoseMaskIsFull(layer.m_BodyMask));
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    EXPECT_TRUE(layer.m_IKPass);
    const StateMachineConstant& machine = *single->m_StateMachineArray[0];
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    ASSERT_EQ(machine.m_StateConstantArray.size(), 1u);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    // With one state there is no separate layer path, so the hash of the clip name serves as name,
    // path and full path.
    const UInt32 name = ComputeCRC32("Run");
    EXPECT_EQ(state.m_NameID, name);
    EXPECT_EQ(state.m_PathID, name);
    EXPECT_EQ(state.m_FullPathID, name);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
    const BlendTreeNodeConstant& leaf = Node(state, 0, 0);
    EXPECT_EQ(leaf.m_ClipID, 0u);
    EXPECT_FLOAT_EQ(leaf.m_Duration, 1.0f);
    EXPECT_TRUE(leaf.m_Blend1dData.IsNull());
    // The parameters of the source must survive, so that ids still resolve. Equal sizes are
    // asserted before single entries are sampled.
    ASSERT_EQ(single->m_Values->m_ValueArray.size(), source->m_Values->m_ValueArray.size());
    EXPECT_EQ(single->m_Values->m_ValueArray[3].m_ID, fixture::kGroundedID);
    EXPECT_TRUE(single->m_DefaultValues->m_BoolValues[1]);
    // The copy is the new controller's own.
    EXPECT_NE(single->m_Values.Get(), source->m_Values.Get());
}

// Each case changes one field of a fresh fixture, so damages never add up, and expects the message
// to name that field.
TEST(ControllerValidation, EachDamageIsRefusedNamingItsField)
{
    using Damage = std::function<void(ControllerConstant&, ChainedBlobAllocator&)>;
    auto machine = [](ControllerConstant& c) -> StateMachineConstant& { return *c.m_StateMachineArray[0]; };
    auto state = [&](ControllerConstant& c, UInt32 i) -> StateConstant& { return *machine(c).m_StateConstantArray[i]; };
    auto walkRoot = [&](ControllerConstant& c) -> BlendTreeNodeConstant& {
        return *state(c, fixture::kWalk).m_BlendTreeConstantArray[0]->m_NodeArray[0];
    };
    // The values sit just past a limit where possible: states are 0 to 2, so state 3 is refused.
    // Child index 0 on node 0 would make the node its own child. A motion set count of 4000000000
    // does not fit a signed 32-bit int, so a check must not convert it to one.
    const struct
    {
        const char* field;
        Damage damage;
    } cases[] = {
        {"m_ChildIndices[2] is 40", [&](ControllerConstant& c, ChainedBlobAllocator&) { walkRoot(c).m_ChildIndices[2] = 40; }},
        {"m_ChildIndices[0] is 0", [&](ControllerConstant& c, ChainedBlobAllocator&) { walkRoot(c).m_ChildIndices[0] = 0; }},
        {"m_ChildThresholdArray has 2 thresholds",
         [&](ControllerConstant& c, ChainedBlobAllocator&) {
             // Only the count is lowered and the stored thresholds stay, leaving fewer thresholds
             // than the node has children.
             state(c, fixture::kIdle).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray.m_Count = 2;
         }},
        {"m_ChildPairVectorArray has 63 entries",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { walkRoot(c).m_Blend2dData->m_ChildPairVectorArray.m_Count = 63; }},
        {"m_ChildNeighborListArray[1].m_NeighborArray[0] is 8",
         [&](ControllerConstant& c, ChainedBlobAllocator&) {
             // The walk tree has eight children, 0 to 7, so 8 is the first bad neighbour. Its pair
             // table needs 8 * 8 = 64 entries, which is why 63 is refused above.
             walkRoot(c).m_Blend2dData->m_ChildNeighborListArray[1].m_NeighborArray[0] = 8;
         }},
        {"m_StateConstantArray[1].m_TransitionConstantArray[1].m_DestinationState",
         [&](ControllerConstant& c, ChainedBlobAllocator&) {
             state(c, fixture::kWalk).m_TransitionConstantArray[1]->m_DestinationState = 3;
         }},
        {"m_AnyStateTransitionConstantArray[0].m_DestinationState",
         [&](ControllerConstant& c, ChainedBlobAllocator&) {
             machine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30001;
         }},
        {"m_SelectorStateConstantArray[0].m_TransitionConstantArray[0].m_Destination",
         [&](ControllerConstant& c, ChainedBlobAllocator&) {
             machine(c).m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 7;
         }},
        {"m_BlendTreeConstantIndexArray[0] is 1",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { state(c, 2).m_BlendTreeConstantIndexArray[0] = 1; }},
        {"m_DefaultState is 3", [&](ControllerConstant& c, ChainedBlobAllocator&) { machine(c).m_DefaultState = 3; }},
        {"m_MotionSetCount is 4000000000 among",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { machine(c).m_MotionSetCount = 4000000000u; }},
        {"m_LayerArray[0].m_StateMachineIndex is 1",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { c.m_LayerArray[0]->m_StateMachineIndex = 1; }},
        {"m_LayerArray[0].m_StateMachineMotionSetIndex is 1",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }},
        {"m_Values.m_ValueArray[1].m_Index is 2",
         [&](ControllerConstant& c, ChainedBlobAllocator&) { c.m_Values->m_ValueArray[1].m_Index = 2; }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.field);
        ChainedBlobAllocator store;
        ControllerConstant* constant = MakeFixtureController(1, store);
        // The bytes taken here show that validating leaves the constant untouched.
        const SerializeByteArray before = Plain(*constant);
        std::string error;
        // The undamaged fixture must pass, or the refusal below could have another cause than the
        // damage.
        ASSERT_TRUE(ValidateControllerConstant(*constant, error)) << error;
        EXPECT_EQ(Plain(*constant), before);
        test.damage(*constant, store);
        EXPECT_FALSE(ValidateControllerConstant(*constant, error));
        EXPECT_NE(error.find(test.field), std::string::npos) << error;
        // Capturing starts just before the reporting call, which must log one error and no more.
        LogCapture log;
        EXPECT_FALSE(CheckControllerConstant(*constant, "Hero"));
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 1u);
        // The exact match also shows that the reporting check gives the same message as the plain
        // one.
        EXPECT_EQ(errors[0], "The controller 'Hero' is damaged and is not used: " + error);
    }
}
