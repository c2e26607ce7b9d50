/*
 * Builds controller constants in blob memory and writes them, with parts of them, as current and
 * old streams. Small helpers create conditions, transitions and blend tree nodes; larger builders
 * join them into states, machines, layers and at last a controller. Links between parts are mostly
 * numbers: transitions name states by index, layers name a machine and a motion set by index, and
 * conditions and blend trees name parameters by the hash of their name. Nothing is released
 * singly, so the allocator passed in must outlive what it was used to build.
 * MakeFixtureRandomController draws its choices from one seeded generator, so the order of the
 * draws is part of its result.
 */
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"

namespace fixture
{
// These hashes are used both as value IDs in MakeFixtureControllerValues and as event IDs in
// conditions and blend trees. The two sides meet through equal numbers, so a parameter's name
// should be changed only here.
const UInt32 kSpeedID = ComputeCRC32("Speed");
const UInt32 kDirectionID = ComputeCRC32("Direction");
const UInt32 kJumpID = ComputeCRC32("Jump");
const UInt32 kGroundedID = ComputeCRC32("Grounded");
const UInt32 kModeID = ComputeCRC32("Mode");
} // namespace fixture

namespace
{
// The parentheses value-initialize the object, so fields that a builder does not set still have
// defined contents. No destructor is run later; the memory goes with the allocator.
template<class T>
T* NewOne(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T))) T();
}

template<class T>
T* NewArray(BlobAllocator& allocator, size_t count)
{
    // An empty array is a null pointer with count 0 and takes nothing from the allocator.
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    // Elements are constructed one by one because an array placement new may ask for more bytes
    // than sizeof(T) * count.
    for (size_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

// Copies the values into blob memory, so the caller's vector may be a temporary. The array must
// have no contents worth keeping, since its pointer and count are replaced.
template<class T>
void Fill(BlobArray<T>& array, const std::vector<T>& values, BlobAllocator& allocator)
{
    T* first = NewArray<T>(allocator, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        first[i] = values[i];
    array.Set(first, UInt32(values.size()));
}

// Stores links to the records and not copies, so a later change to a record shows through the
// array. The records must live as long as the array does.
template<class T>
void Reference(BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& records, BlobAllocator& allocator)
{
    OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(allocator, records.size());
    for (size_t i = 0; i < records.size(); ++i)
        slots[i].Set(records[i]);
    array.Set(slots, UInt32(records.size()));
}

ConditionConstant* Condition(UInt32 mode, UInt32 id, float threshold, BlobAllocator& allocator)
{
    ConditionConstant* c = NewOne<ConditionConstant>(allocator);
    c->m_ConditionMode = mode;
    c->m_EventID = id;
    c->m_EventThreshold = threshold;
    return c;
}

TransitionConstant* Transition(UInt32 destination, const std::vector<ConditionConstant*>& conditions, BlobAllocator& allocator)
{
    TransitionConstant* t = NewOne<TransitionConstant>(allocator);
    Reference(t->m_ConditionConstantArray, conditions, allocator);
    t->m_DestinationState = destination;
    t->m_TransitionDuration = 0.27f;
    // The ID depends on the destination alone, so two transitions to the same state get the same
    // ID. In the locomotion machine this holds for toIdle and back.
    t->m_ID = ComputeCRC32(("Transition" + std::to_string(destination)).c_str());
    return t;
}

// Also the starting point for the blend roots, which pass kNoClip and then change type and
// duration.
BlendTreeNodeConstant* Leaf(UInt32 clip, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = NewOne<BlendTreeNodeConstant>(allocator);
    leaf->m_ClipID = clip;
    leaf->m_Duration = 1.0f;
    // Every node gets all three blend data records, empty ones included, so code may dereference
    // any of them without looking at the node's blend type first.
    leaf->m_Blend1dData.Set(NewOne<Blend1dDataConstant>(allocator));
    leaf->m_Blend2dData.Set(NewOne<Blend2dDataConstant>(allocator));
    leaf->m_BlendDirectData.Set(NewOne<BlendDirectDataConstant>(allocator));
    return leaf;
}

// Makes a tree of one level: the root at index 0 and its children behind it. With 3 children and
// first clip 0 the nodes are the root and the leaves for clips 0, 1 and 2, and the child indices
// are 1, 2 and 3.
BlendTreeConstant* TreeOf(BlendTreeNodeConstant* root, UInt32 children, UInt32 firstClip, BlobAllocator& allocator)
{
    std::vector<BlendTreeNodeConstant*> nodes{root};
    std::vector<UInt32> indices;
    for (UInt32 i = 0; i < children; ++i)
    {
        nodes.push_back(Leaf(firstClip + i, allocator));
        indices.push_back(i + 1);
    }
    // The root is filled after it entered the node list, which works because the list holds a
    // pointer to it.
    Fill(root->m_ChildIndices, indices, allocator);
    BlendTreeConstant* tree = NewOne<BlendTreeConstant>(allocator);
    Reference(tree->m_NodeArray, nodes, allocator);
    return tree;
}

float Length(const BlendVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
} // namespace

// Child i belongs to threshold i and plays clip firstClip + i, so the thresholds alone fix the
// number of children. They are stored in the order given.
BlendTreeConstant* MakeFixtureBlend1dTree(UInt32 parameter, const std::vector<float>& thresholds, UInt32 firstClip,
                                          BlobAllocator& allocator)
{
    BlendTreeNodeConstant* root = Leaf(kNoClip, allocator);
    root->m_BlendType = kBlend1d;
    root->m_BlendEventID = parameter;
    root->m_Duration = 0;
    Fill(root->m_Blend1dData->m_ChildThresholdArray, thresholds, allocator);
    return TreeOf(root, UInt32(thresholds.size()), firstClip, allocator);
}

// Precomputes everything the blend types read: magnitudes, the pair tables and the neighbour
// lists. Only kBlend2dFreeformCartesian takes the cartesian formulas; any other type gets the
// polar ones.
BlendTreeConstant* MakeFixtureBlend2dTree(UInt32 type, UInt32 x, UInt32 y, const std::vector<BlendVector2>& positions, UInt32 firstClip,
                                          BlobAllocator& allocator)
{
    BlendTreeNodeConstant* root = Leaf(kNoClip, allocator);
    root->m_BlendType = type;
    root->m_BlendEventID = x;
    root->m_BlendEventYID = y;
    root->m_Duration = 0;
    const size_t n = positions.size();
    Blend2dDataConstant& data = *root->m_Blend2dData;
    Fill(data.m_ChildPositionArray, positions, allocator);
    std::vector<float> magnitudes(n);
    for (size_t i = 0; i < n; ++i)
        magnitudes[i] = Length(positions[i]);
    Fill(data.m_ChildMagnitudeArray, magnitudes, allocator);
    // Pair (i, j) at i + j * n: cartesian bands use p[j] - p[i] over its
    // squared length, polar bands the signed angle and the radial difference
    // over the pair's average magnitude.
    std::vector<BlendVector2> pairs(n * n);
    // Both tables have n * n entries and hold each pair in both directions. For 8 children, pair
    // (2, 3) is at 2 + 3 * 8 = 26 and pair (3, 2) at 3 + 2 * 8 = 19.
    std::vector<float> inverse(n * n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i)
        {
            const BlendVector2& a = positions[i];
            const BlendVector2& b = positions[j];
            BlendVector2& pair = pairs[i + j * n];
            float& inv = inverse[i + j * n];
            if (type == kBlend2dFreeformCartesian)
            {
                pair = {b.x - a.x, b.y - a.y};
                const float d = pair.x * pair.x + pair.y * pair.y;
                // On the diagonal, or for two children at one position, the distance is 0, and the
                // inverse becomes 0 instead of a division by zero.
                inv = d > 0 ? 1.0f / d : 0.0f;
            }
            else
            {
                const float avg = (magnitudes[i] + magnitudes[j]) * 0.5f;
                // Two children at the origin have an average of 0 and get an inverse of 0, which
                // also makes the radial difference below 0.
                inv = avg > 0 ? 1.0f / avg : 0.0f;
                float angle = 0;
                // A child at the origin has no direction, so its angle to any other child stays 0.
                if (magnitudes[i] > 0 && magnitudes[j] > 0)
                    angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
                // From the origin to a child at (1, 0) the average is 0.5 and the inverse 2,
                // giving {0, 2}. Between two children at distance 1 the radial part is 0 and only
                // the angle is left.
                pair = {angle, (magnitudes[j] - magnitudes[i]) * inv};
            }
        }
    Fill(data.m_ChildPairVectorArray, pairs, allocator);
    Fill(data.m_ChildPairAvgMagInvArray, inverse, allocator);
    // Every child lists all others as neighbours, none left out, so 8 children have lists of 7. A
    // single child has an empty list.
    MotionNeighborList* lists = NewArray<MotionNeighborList>(allocator, n);
    for (size_t i = 0; i < n; ++i)
    {
        std::vector<UInt32> others;
        for (size_t j = 0; j < n; ++j)
            if (j != i)
                others.push_back(UInt32(j));
        Fill(lists[i].m_NeighborArray, others, allocator);
    }
    data.m_ChildNeighborListArray.Set(lists, UInt32(n));
    return TreeOf(root, UInt32(n), firstClip, allocator);
}

// Puts the first point at the origin and the other n - 1 evenly on the unit circle. For 3 that is
// the origin, (1, 0) and about (-1, 0). An n of 0 or 1 gives the origin alone.
std::vector<BlendVector2> MakeFixtureRing(UInt32 n)
{
    std::vector<BlendVector2> positions{{0, 0}};
    for (UInt32 i = 1; i < n; ++i)
    {
        // Divides by n - 1, the number of points on the circle, so the last one stops a step short
        // of a full turn and does not repeat the first. The loop body needs n of at least 2, so
        // the divisor is never 0.
        const float a = 6.2831853f * float(i - 1) / float(n - 1);
        positions.push_back({std::cos(a), std::sin(a)});
    }
    return positions;
}

// The three tables run in parallel, one column per parameter. A slot counts within the storage of
// its kind, so its number is valid only together with the type.
ValueArrayConstant* MakeFixtureControllerValues(BlobAllocator& allocator)
{
    using namespace fixture;
    ValueArrayConstant* values = NewOne<ValueArrayConstant>(allocator);
    std::vector<ValueConstant> entries(5);
    const UInt32 ids[] = {kSpeedID, kDirectionID, kJumpID, kGroundedID, kModeID};
    const UInt32 types[] = {kFloatType, kFloatType, kTriggerType, kBoolType, kInt32Type};
    const UInt32 slots[] = {kSpeedSlot, kDirectionSlot, kJumpSlot, kGroundedSlot, kModeSlot};
    for (int i = 0; i < 5; ++i)
    {
        entries[i].m_ID = ids[i];
        entries[i].m_TypeID = 0;
        entries[i].m_Type = types[i];
        entries[i].m_Index = slots[i];
    }
    Fill(values->m_ValueArray, entries, allocator);
    return values;
}

// The array sizes must cover the slots given out in MakeFixtureControllerValues: two bools for the
// trigger Jump and the bool Grounded, one int for Mode, two floats for Speed and Direction.
ValueArray* MakeFixtureControllerDefaults(BlobAllocator& allocator)
{
    ValueArray* defaults = NewOne<ValueArray>(allocator);
    Fill(defaults->m_BoolValues, std::vector<bool>{false, true}, allocator);
    Fill(defaults->m_IntValues, std::vector<SInt32>{0}, allocator);
    Fill(defaults->m_FloatValues, std::vector<float>{0.0f, 0.0f}, allocator);
    return defaults;
}

// Accepts 1 or 2 motion sets, since the tree arrays below have two places. A second set adds one
// single-clip tree to each state.
StateMachineConstant* MakeFixtureLocomotionStateMachine(UInt32 motionSets, BlobAllocator& allocator)
{
    using namespace fixture;
    TransitionConstant* toWalk = Transition(kWalk, {Condition(kConditionGreater, kSpeedID, 0.1f, allocator)}, allocator);
    TransitionConstant* toIdle = Transition(kIdle, {Condition(kConditionLess, kSpeedID, 0.1f, allocator)}, allocator);
    TransitionConstant* toJump = Transition(kJump, {Condition(kConditionIf, kJumpID, 0, allocator)}, allocator);
    // Has no condition, so the exit time of 0.9 is what lets the jump end.
    TransitionConstant* back = Transition(kIdle, {}, allocator);
    back->m_HasExitTime = true;
    back->m_ExitTime = 0.9f;
    // Reaches kSelectorStateBase, the base number for selector states, when Mode equals 3. The
    // machine has a single selector, entry.
    TransitionConstant* any = Transition(kSelectorStateBase, {Condition(kConditionEquals, kModeID, 3, allocator)}, allocator);
    any->m_TransitionDuration = 0;

    SelectorTransitionConstant* grounded = NewOne<SelectorTransitionConstant>(allocator);
    grounded->m_Destination = kWalk;
    Reference(grounded->m_ConditionConstantArray, {Condition(kConditionIf, kGroundedID, 0, allocator)}, allocator);
    // Has no condition and therefore stands last in the entry selector; placed before grounded, it
    // would leave that one without effect if the list is tried in order.
    SelectorTransitionConstant* otherwise = NewOne<SelectorTransitionConstant>(allocator);
    otherwise->m_Destination = kIdle;
    SelectorStateConstant* entry = NewOne<SelectorStateConstant>(allocator);
    Reference(entry->m_TransitionConstantArray, {grounded, otherwise}, allocator);
    entry->m_FullPathID = ComputeCRC32("Base Layer.Ground");
    entry->m_IsEntry = true;

    // The fixed clip numbers do not overlap: 0 to 2 for idle, 3 to 10 for the eight walk children,
    // 11 for jump and 12 to 14 for the second motion set.
    BlendTreeConstant* idle[2] = {MakeFixtureBlend1dTree(kSpeedID, {0, 0.05f, 0.1f}, 0, allocator), nullptr};
    BlendTreeConstant* walk[2] = {
        MakeFixtureBlend2dTree(kBlend2dFreeformDirectional, kSpeedID, kDirectionID, MakeFixtureRing(8), 3, allocator), nullptr};
    BlendTreeConstant* jump[2] = {CreateSingleClipBlendTree(11, allocator), nullptr};
    if (motionSets > 1)
    {
        idle[1] = CreateSingleClipBlendTree(12, allocator);
        walk[1] = CreateSingleClipBlendTree(13, allocator);
        jump[1] = CreateSingleClipBlendTree(14, allocator);
    }
    // Names, trees, transition lists and their counts are parallel and must follow the order of
    // kIdle, kWalk and kJump, because transitions and MakeControllerBlobStreams use those numbers
    // as indices into the states.
    const char* names[] = {"Idle", "Walk", "Jump"};
    BlendTreeConstant** trees[] = {idle, walk, jump};
    TransitionConstant* idleOut[] = {toWalk};
    TransitionConstant* walkOut[] = {toIdle, toJump};
    TransitionConstant* jumpOut[] = {back};
    TransitionConstant** outs[] = {idleOut, walkOut, jumpOut};
    const UInt32 outCounts[] = {1, 2, 1};
    StateConstant* states[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::string full = std::string("Base Layer.") + names[i];
        // Path and full path are the same hash here, since each state lies directly below the
        // layer's name. Only the last state, Jump, has the tag Air and does not loop.
        states[i] = CreateStateConstant(outs[i], outCounts[i], 1.0f, 0, true, true, false, 0, 0.0f, 0, trees[i], motionSets,
                                        ComputeCRC32(names[i]), ComputeCRC32(full.c_str()), ComputeCRC32(full.c_str()),
                                        ComputeCRC32(i == 2 ? "Air" : "Ground"), i != 2, allocator);
    }
    SelectorStateConstant* selectors[] = {entry};
    return CreateStateMachineConstant(states, 3, kIdle, &any, 1, selectors, 1, motionSets, allocator);
}

// A layerCount of 1 gives one layer and any greater number gives three: the base, one synced to it
// and one with its own machine.
ControllerConstant* MakeFixtureController(UInt32 layerCount, BlobAllocator& allocator)
{
    std::vector<LayerConstant*> layers;
    // The synced layer plays the base machine with other motions, so that machine needs a second
    // motion set as soon as the layer exists.
    std::vector<StateMachineConstant*> machines{MakeFixtureLocomotionStateMachine(layerCount > 1 ? 2 : 1, allocator)};
    LayerConstant* base = CreateLayerConstant(0, 0, allocator);
    base->m_DefaultWeight = 1.0f;
    base->m_Binding = ComputeCRC32("Base Layer");
    HumanPoseMaskAll(base->m_BodyMask);
    // An empty mask is still set, so the pointer leads to a record with no elements.
    base->m_SkeletonMask.Set(NewOne<SkeletonMask>(allocator));
    layers.push_back(base);
    if (layerCount > 1)
    {
        // Uses machine 0, the same as the base layer, but motion set 1, where the trees for clips
        // 12 to 14 are.
        LayerConstant* synced = CreateLayerConstant(0, 1, allocator);
        synced->m_DefaultWeight = 0.25f;
        synced->m_Binding = ComputeCRC32("Synced");
        synced->m_SyncedLayerAffectsTiming = true;
        synced->m_BodyMask.word0 = 0x0000FFFF;
        SkeletonMask* mask = NewOne<SkeletonMask>(allocator);
        Fill(mask->m_Data, std::vector<SkeletonMaskElement>{{ComputeCRC32("Hips"), 1.0f}, {ComputeCRC32("Hips/Spine"), 0.5f}}, allocator);
        synced->m_SkeletonMask.Set(mask);
        layers.push_back(synced);

        BlendTreeConstant* wave = CreateSingleClipBlendTree(15, allocator);
        StateConstant* state = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, &wave, 1, ComputeCRC32("Wave"),
                                                   ComputeCRC32("Arms.Wave"), ComputeCRC32("Arms.Wave"), 0, true, allocator);
        // Becomes machine 1, which is the index the arms layer below refers to. It has one motion
        // set, so that layer uses set 0.
        machines.push_back(CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator));
        LayerConstant* arms = CreateLayerConstant(1, 0, allocator);
        arms->m_DefaultWeight = 0.5f;
        arms->m_Binding = ComputeCRC32("Arms");
        arms->m_LayerBlendingMode = 1;
        arms->m_IKPass = false;
        arms->m_SkeletonMask.Set(NewOne<SkeletonMask>(allocator));
        layers.push_back(arms);
    }
    return CreateControllerConstant(UInt32(layers.size()), layers.data(), UInt32(machines.size()), machines.data(),
                                    MakeFixtureControllerValues(allocator), MakeFixtureControllerDefaults(allocator), allocator);
}

// The smallest controller that blends: one layer with one looping state, no transitions, and a 1D
// tree on Speed whose children play clips 0, 1 and so on, one for each threshold.
ControllerConstant* MakeFixtureBlendController(const std::vector<float>& thresholds, BlobAllocator& allocator)
{
    using namespace fixture;
    BlendTreeConstant* tree = MakeFixtureBlend1dTree(kSpeedID, thresholds, 0, allocator);
    StateConstant* move = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, &tree, 1, ComputeCRC32("Move"),
                                              ComputeCRC32("Base Layer.Move"), ComputeCRC32("Base Layer.Move"), 0, true, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&move, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    layer->m_DefaultWeight = 1.0f;
    layer->m_Binding = ComputeCRC32("Base Layer");
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_SkeletonMask.Set(NewOne<SkeletonMask>(allocator));
    return CreateControllerConstant(1, &layer, 1, &machine, MakeFixtureControllerValues(allocator),
                                    MakeFixtureControllerDefaults(allocator), allocator);
}

namespace
{
// Holds the generator and builds parts from its draws. Adding, removing or moving a draw changes
// everything built after it from the same seed.
struct RandomControllerMaker
{
    std::mt19937 random;
    BlobAllocator& allocator;

    // The standard fixes the generator's numbers but not how the distributions turn them into
    // values, so one seed may give different controllers with different standard libraries.
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    // Gives 0 to n - 1. Needs n of at least 1, because n - 1 would wrap around for 0.
    UInt32 Below(UInt32 n) { return std::uniform_int_distribution<UInt32>(0, n - 1)(random); }
    bool Chance(float p) { return Uniform(0, 1) < p; }

    BlendTreeConstant* Tree()
    {
        using namespace fixture;
        // Clips stay low: the first is at most 9 and a tree has at most 6 children, so the highest
        // clip is 9 + 5 = 14.
        const UInt32 firstClip = Below(10);
        switch (Below(3))
        {
        case 0:
        {
            std::vector<float> thresholds(2 + Below(3));
            for (float& t : thresholds)
                t = Uniform(-0.2f, 1.2f);
            // Child i takes threshold i, so sorting puts the children in order from the lowest
            // threshold to the highest.
            std::sort(thresholds.begin(), thresholds.end());
            return MakeFixtureBlend1dTree(kSpeedID, thresholds, firstClip, allocator);
        }
        case 1:
        {
            // Drawn in order: argument order is the compiler's.
            const UInt32 type = 1 + Below(3);
            const UInt32 children = 3 + Below(4);
            return MakeFixtureBlend2dTree(type, kSpeedID, kDirectionID, MakeFixtureRing(children), firstClip, allocator);
        }
        default: return CreateSingleClipBlendTree(firstClip, allocator);
        }
    }

    TransitionConstant* RandomTransition(UInt32 destination)
    {
        using namespace fixture;
        std::vector<ConditionConstant*> conditions;
        // Case 3 adds no condition, so about a quarter of the transitions depend on their exit
        // time alone.
        switch (Below(4))
        {
        case 0: conditions.push_back(Condition(kConditionGreater, kSpeedID, Uniform(0, 1), allocator)); break;
        case 1: conditions.push_back(Condition(kConditionLess, kDirectionID, Uniform(-1, 1), allocator)); break;
        case 2: conditions.push_back(Condition(kConditionIf, kJumpID, 0, allocator)); break;
        default: break;
        }
        TransitionConstant* t = Transition(destination, conditions, allocator);
        // The second draw happens only when the first fails, so the number of draws varies from
        // one transition to the next.
        t->m_TransitionDuration = Chance(0.2f) ? 0.0f : Uniform(0.05f, 0.6f);
        t->m_TransitionOffset = Chance(0.5f) ? 0.0f : Uniform(0, 0.5f);
        // A transition without conditions must have an exit time, or nothing would start it. In
        // that case the test ends early and Chance is not drawn.
        t->m_HasExitTime = conditions.empty() || Chance(0.3f);
        t->m_ExitTime = Uniform(0.2f, 1.5f);
        t->m_HasFixedDuration = Chance(0.3f);
        t->m_InterruptionSource = SInt32(Below(5));
        t->m_OrderedInterruption = Chance(0.5f);
        return t;
    }

    // Makes 2 to 4 states with one or two transitions each. The layer name enters only the hashed
    // paths.
    StateMachineConstant* Machine(const char* layer, UInt32 motionSets)
    {
        const UInt32 count = 2 + Below(3);
        std::vector<StateConstant*> states;
        for (UInt32 s = 0; s < count; ++s)
        {
            std::vector<TransitionConstant*> outs;
            for (UInt32 k = 0, n = 1 + Below(2); k < n; ++k)
                outs.push_back(RandomTransition((s + 1 + Below(count - 1)) % count));
            // A braced list is evaluated from left to right, so the first motion set's tree is
            // drawn before the second's.
            BlendTreeConstant* trees[2] = {Tree(), motionSets > 1 ? Tree() : nullptr};
            const std::string name = "State" + std::to_string(s);
            const std::string full = std::string(layer) + "." + name;
            // The values are drawn into locals first, since the order in which function arguments
            // are evaluated is not fixed and the draws could change places.
            const float speed = Uniform(0.5f, 1.5f);
            const bool writeDefaults = Chance(0.7f);
            const float cycleOffset = Chance(0.5f) ? 0.0f : Uniform(0, 1);
            const bool loop = Chance(0.8f);
            states.push_back(CreateStateConstant(outs.data(), UInt32(outs.size()), speed, 0, false, writeDefaults, false, 0, cycleOffset, 0,
                                                 trees, motionSets, ComputeCRC32(name.c_str()), ComputeCRC32(full.c_str()),
                                                 ComputeCRC32(full.c_str()), 0, loop, allocator));
        }
        return CreateStateMachineConstant(states.data(), count, 0, nullptr, 0, nullptr, 0, motionSets, allocator);
    }
};
} // namespace

// One maker serves the whole controller, so the upper layer's values depend on how many draws the
// base machine used.
ControllerConstant* MakeFixtureRandomController(UInt32 seed, BlobAllocator& allocator)
{
    RandomControllerMaker maker{std::mt19937(seed), allocator};
    // 0: one layer; 1: a second layer of its own machine; 2: a synced second layer.
    const UInt32 shape = maker.Chance(0.5f) ? 0 : 1 + maker.Below(2);
    // Shape 2 lets the second layer share this machine, which then needs a second motion set.
    std::vector<StateMachineConstant*> machines{maker.Machine("Base Layer", shape == 2 ? 2 : 1)};
    std::vector<LayerConstant*> layers;
    LayerConstant* base = CreateLayerConstant(0, 0, allocator);
    base->m_DefaultWeight = 1.0f;
    base->m_Binding = ComputeCRC32("Base Layer");
    HumanPoseMaskAll(base->m_BodyMask);
    base->m_SkeletonMask.Set(NewOne<SkeletonMask>(allocator));
    layers.push_back(base);
    if (shape != 0)
    {
        if (shape == 1)
            machines.push_back(maker.Machine("Upper", 1));
        // Shape 1 gives machine 1 with motion set 0, shape 2 gives machine 0 with motion set 1.
        // The machine pushed just above has to exist for the first case.
        LayerConstant* upper = CreateLayerConstant(shape == 1 ? 1 : 0, shape == 1 ? 0 : 1, allocator);
        upper->m_DefaultWeight = maker.Uniform(0.2f, 1.0f);
        upper->m_Binding = ComputeCRC32("Upper");
        upper->m_LayerBlendingMode = maker.Chance(0.5f) ? 1 : 0;
        // Drawn only for a synced layer; for shape 1 the flag is false and no number is used up.
        upper->m_SyncedLayerAffectsTiming = shape == 2 && maker.Chance(0.5f);
        HumanPoseMaskAll(upper->m_BodyMask);
        upper->m_SkeletonMask.Set(NewOne<SkeletonMask>(allocator));
        layers.push_back(upper);
    }
    return CreateControllerConstant(UInt32(layers.size()), layers.data(), UInt32(machines.size()), machines.data(),
                                    MakeFixtureControllerValues(allocator), MakeFixtureControllerDefaults(allocator), allocator);
}

namespace
{
// Old stored forms, written only with their trees.
struct OldNamesControllerConstant
{
    ControllerConstant& c;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The layers go under their old name while the other fields keep theirs. A reader can tell
        // the difference only by the stored tree.
        transfer.Transfer(c.m_LayerArray, "m_HumanLayerArray");
        transfer.Transfer(c.m_StateMachineArray, "m_StateMachineArray");
        transfer.Transfer(c.m_Values, "m_Values");
        transfer.Transfer(c.m_DefaultValues, "m_DefaultValues");
    }
};

// A state before version 3: its path under the old name "m_ID", no index
// array, and the leaf infos that map the nodes' clip identifiers.
struct OldStateConstant
{
    int version;
    StateConstant& s;
    // Comes from outside because the current state has no such field.
    BlobArray<LeafInfoConstant>& leafInfos;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(s.m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Transfer(s.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(s.m_NameID, "m_NameID");
        // The path goes out under the old name while m_FullPathID stays a field of its own, so the
        // two must not be mixed up even though the fixtures give both the same hash.
        transfer.Transfer(s.m_PathID, "m_ID");
        transfer.Transfer(s.m_FullPathID, "m_FullPathID");
        transfer.Transfer(s.m_TagID, "m_TagID");
        transfer.Transfer(s.m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(s.m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(s.m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(s.m_Speed, "m_Speed");
        transfer.Transfer(s.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(s.m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(s.m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(s.m_Loop, "m_Loop");
        transfer.Transfer(s.m_Mirror, "m_Mirror");
        transfer.Align();
        transfer.Transfer(leafInfos, "m_LeafInfoArray");
    }
};

// A version-1 node: the 1D thresholds on the node, no blend data.
struct OldBlendTreeNodeConstant
{
    BlendTreeNodeConstant& n;
    // Refers to the thresholds in the node's 1D blend data, which this layout stores directly on
    // the node.
    BlobArray<float>& thresholds;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(n.m_BlendType, "m_BlendType");
        transfer.Transfer(n.m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(n.m_BlendEventYID, "m_BlendEventYID");
        transfer.Transfer(n.m_ChildIndices, "m_ChildIndices");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
        transfer.Transfer(n.m_ClipID, "m_ClipID");
        transfer.Transfer(n.m_Duration, "m_Duration");
        transfer.Transfer(n.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(n.m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

// Gives four streams, or two when plainToo is false. Kind and version are only noted in the
// stream; a stored version has to come from the value's own Transfer.
template<class T>
void AddStreams(std::vector<ControllerBlobStream>& streams, const char* name, ControllerBlobKind kind, int version, bool plainToo, T& value)
{
    for (bool swap : {false, true})
        for (bool withTree : {true, false})
        {
            if (!withTree && !plainToo)
                continue;
            ControllerBlobStream stream;
            stream.name = FixtureFormName(name, swap, withTree);
            stream.kind = kind;
            stream.version = version;
            stream.withTypeTree = withTree;
            MakeFixtureInForm(value, stream.fixture, swap, withTree);
            streams.push_back(std::move(stream));
        }
}
} // namespace

std::vector<ControllerBlobStream> MakeControllerBlobStreams()
{
    std::vector<ControllerBlobStream> streams;
    // Owns every controller and leaf info made below and frees them together when the function
    // returns, after the last stream is written.
    ChainedBlobAllocator allocator;
    ControllerConstant empty;
    AddStreams(streams, "ControllerEmpty", kControllerBlobController, 0, true, empty);
    ControllerConstant* one = MakeFixtureController(1, allocator);
    AddStreams(streams, "ControllerOneLayer", kControllerBlobController, 0, true, *one);
    ControllerConstant* three = MakeFixtureController(3, allocator);
    AddStreams(streams, "ControllerThreeLayers", kControllerBlobController, 0, true, *three);
    OldNamesControllerConstant oldNames{*three};
    AddStreams(streams, "ControllerOldLayerNames", kControllerBlobController, 1, false, oldNames);

    // Changes a state inside the three-layer controller, which was already written above. The
    // changes are undone further down so that later rows start from the original state.
    StateConstant& walk = *three->m_StateMachineArray[0]->m_StateConstantArray[fixture::kWalk];
    walk.m_CycleOffset = 0.3f;
    AddStreams(streams, "StateV3", kControllerBlobState, 3, true, walk);
    // Old leaves hold identifiers 1000 + clip; the leaf infos map them back.
    std::vector<UInt32> saved;
    for (const OffsetPtr<BlendTreeConstant>& tree : walk.m_BlendTreeConstantArray)
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        {
            saved.push_back(node->m_ClipID);
            // Nodes without a clip keep kNoClip, since it is a marker and not a number to be
            // mapped.
            if (node->m_ClipID != kNoClip)
                node->m_ClipID += 1000;
        }
    // Covers the 16 clips of the fixture controller in two halves, so the second half needs a
    // nonzero offset to be mapped correctly.
    LeafInfoConstant* infos = NewArray<LeafInfoConstant>(allocator, 2);
    std::vector<UInt32> firstIDs, secondIDs;
    for (UInt32 clip = 0; clip < 8; ++clip)
        firstIDs.push_back(1000 + clip);
    for (UInt32 clip = 8; clip < 16; ++clip)
        secondIDs.push_back(1000 + clip);
    Fill(infos[0].m_IDArray, firstIDs, allocator);
    Fill(infos[1].m_IDArray, secondIDs, allocator);
    // Identifier 1003 is entry 3 of the first list and maps to 0 + 3 = 3; identifier 1008 is entry
    // 0 of the second and maps to 8 + 0 = 8.
    infos[1].m_IndexOffset = 8;
    BlobArray<LeafInfoConstant> leafInfos;
    leafInfos.Set(infos, 2);
    for (int version : {2, 1})
    {
        OldStateConstant old{version, walk, leafInfos};
        AddStreams(streams, ("StateV" + std::to_string(version)).c_str(), kControllerBlobState, version, false, old);
    }
    // Walks the trees and nodes in the same order as the saving loop. Any other order would give
    // nodes the wrong clips.
    size_t next = 0;
    for (const OffsetPtr<BlendTreeConstant>& tree : walk.m_BlendTreeConstantArray)
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
            node->m_ClipID = saved[next++];
    // Back to 0, the offset the state was created with.
    walk.m_CycleOffset = 0;

    // TreeOf puts the root first, so node 0 of the idle tree is the 1D root with its three
    // thresholds.
    BlendTreeNodeConstant& idleRoot =
        *three->m_StateMachineArray[0]->m_StateConstantArray[fixture::kIdle]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
    AddStreams(streams, "BlendTreeNodeV2", kControllerBlobBlendTreeNode, 2, true, idleRoot);
    // Borrows the thresholds from the same node, so the version 1 and version 2 rows hold equal
    // values in different places.
    OldBlendTreeNodeConstant oldNode{idleRoot, idleRoot.m_Blend1dData->m_ChildThresholdArray};
    AddStreams(streams, "BlendTreeNodeV1", kControllerBlobBlendTreeNode, 1, false, oldNode);
    return streams;
}
