/*
 * Flattens a state machine's transitions and conditions into one memory block, with parameter
 * lookups already done, and keeps each motion set's last blend tree result there.
 * BindStateMachineTransitions sizes the block, fills it and hangs it on the workspace;
 * AnyLeanTransitionFires then tests ranges of it against the current values.
 * EvaluateMotionSetBlendTree uses the tree caches in the same block and falls back to a full
 * evaluation when the table is absent or does not fit. Exit times, thresholds and slots are
 * copied, so a change in the constants needs a new bind.
 */
#include "Runtime/Animator/Runtime/StateMachine/StateMachineTransitionTable.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
// Relaxed order is enough because the flag publishes no other data.
std::atomic<bool> g_LeanStepEnabled{true};

UInt32 ChooseTest(UInt32 mode, UInt32 type);

// Appends one list to the flat arrays; transition and condition are cursors that successive calls
// share. Both arrays must already be sized by the same counting rules, since their ends are not
// checked here.
void AddTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& list, const ValueArrayConstant* valuesConstant,
                    StateMachineTransitionTable& table, UInt32& transition, UInt32& condition)
{
    for (const OffsetPtr<TransitionConstant>& t : list)
    {
        LeanTransition& lean = table.transitions[transition++];
        if (t.IsNull())
        {
            // A null transition still takes a slot, because the bind counts the list's full size.
            lean.never = true;
            continue;
        }
        lean.hasExitTime = t->m_HasExitTime;
        lean.exitTime = t->m_ExitTime;
        // If 5 conditions are already stored, a transition with 2 gets firstCondition 5 and owns
        // entries 5 and 6.
        lean.firstCondition = condition;
        lean.conditionCount = t->m_ConditionConstantArray.size();
        for (const OffsetPtr<ConditionConstant>& c : t->m_ConditionConstantArray)
        {
            LeanCondition& resolved = table.conditions[condition++];
            if (c.IsNull())
            {
                // The slot stays used, so the cursor agrees with the count, and one null condition
                // shuts the whole transition.
                lean.never = true;
                continue;
            }
            const SInt32 at = FindValueIndex(valuesConstant, c->m_EventID);
            resolved.threshold = c->m_EventThreshold;
            // A parameter that is not found leaves test at kLeanNever, so its condition is false.
            if (at >= 0)
            {
                const ValueConstant& p = valuesConstant->m_ValueArray[UInt32(at)];
                resolved.slot = p.m_Index;
                resolved.test = ChooseTest(c->m_ConditionMode, p.m_Type);
            }
        }
    }
}

// EvaluateCondition's test of mode on a parameter of type.
UInt32 ChooseTest(UInt32 mode, UInt32 type)
{
    // Triggers are tested like bools. A mode that does not fit the type gives kLeanNever, as
    // kConditionGreater does on a bool and kConditionEquals on a float.
    const bool flag = type == kBoolType || type == kTriggerType;
    const bool number = type == kFloatType || type == kInt32Type;
    switch (mode)
    {
    case kConditionIf: return flag ? kLeanBoolSet : kLeanNever;
    case kConditionIfNot: return flag ? kLeanBoolClear : kLeanNever;
    case kConditionGreater: return !number ? kLeanNever : type == kFloatType ? kLeanFloatGreater : kLeanIntGreater;
    case kConditionLess: return !number ? kLeanNever : type == kFloatType ? kLeanFloatLess : kLeanIntLess;
    case kConditionEquals: return type == kInt32Type ? kLeanIntEquals : kLeanNever;
    case kConditionNotEqual: return type == kInt32Type ? kLeanIntNotEqual : kLeanNever;
    default: return kLeanNever;
    }
}

bool LeanConditionHolds(const LeanCondition& c, const ValueArray& values)
{
    // A slot past the end of its value list makes the test false, even for kLeanBoolClear and
    // kLeanIntNotEqual.
    const UInt32 slot = c.slot;
    switch (c.test)
    {
    case kLeanBoolSet: return slot < values.m_BoolValues.size() && values.m_BoolValues[slot];
    case kLeanBoolClear: return slot < values.m_BoolValues.size() && !values.m_BoolValues[slot];
    case kLeanFloatGreater: return slot < values.m_FloatValues.size() && values.m_FloatValues[slot] > c.threshold;
    case kLeanFloatLess: return slot < values.m_FloatValues.size() && values.m_FloatValues[slot] < c.threshold;
    // The threshold is a float for both number types, so ints are converted first: 3 is greater
    // than 2.5, and no int equals 2.5.
    case kLeanIntGreater: return slot < values.m_IntValues.size() && float(values.m_IntValues[slot]) > c.threshold;
    case kLeanIntLess: return slot < values.m_IntValues.size() && float(values.m_IntValues[slot]) < c.threshold;
    case kLeanIntEquals: return slot < values.m_IntValues.size() && float(values.m_IntValues[slot]) == c.threshold;
    case kLeanIntNotEqual: return slot < values.m_IntValues.size() && float(values.m_IntValues[slot]) != c.threshold;
    default: return false;
    }
}
} // namespace

void SetStateMachineLeanStepEnabled(bool enabled) { g_LeanStepEnabled.store(enabled, std::memory_order_relaxed); }

const void* GetTransitionTableBlock(const StateMachineWorkspace& workspace, size_t& bytes)
{
    bytes = workspace.transitionTable != nullptr ? workspace.transitionTable->blockSize : 0;
    return workspace.transitionTable;
}

bool IsStateMachineLeanStepEnabled() { return g_LeanStepEnabled.load(std::memory_order_relaxed); }

void DestroyStateMachineTransitionTable(StateMachineTransitionTable* table, BlobAllocator& allocator)
{
    // One deallocation releases the record, caches and arrays together, as they share one
    // allocation.
    if (table != nullptr)
        allocator.Deallocate(table);
}

namespace
{
// Carves the parts of one block in turn, each at its own alignment.
class BlockCarver
{
public:
    explicit BlockCarver(char* base) : m_Base(base) {}
    template<class T>
    T* Take(UInt32 count)
    {
        // Rounds the offset up to T's alignment: offset 13 with alignment 4 becomes 16. With a
        // null base the offset still advances, but nothing is built.
        m_At = (m_At + alignof(T) - 1) / alignof(T) * alignof(T);
        T* first = m_Base != nullptr && count != 0 ? reinterpret_cast<T*>(m_Base + m_At) : nullptr;
        for (UInt32 i = 0; first != nullptr && i < count; ++i)
            new (first + i) T();
        m_At += sizeof(T) * count;
        return first;
    }
    size_t Size() const { return m_At; }

private:
    char* m_Base;
    size_t m_At = 0;
};

// The table's parts in one block, what every step reads first.
StateMachineTransitionTable* CarveTable(BlockCarver& carver, UInt32 sets, UInt32 floats, UInt32 leaves, UInt32 states, UInt32 transitions,
                                        UInt32 conditions)
{
    // The sizing and the real pass share this order of Take calls, so with equal arguments the
    // measured size and the layout agree, padding included.
    StateMachineTransitionTable* table = carver.Take<StateMachineTransitionTable>(1);
    LeanTreeCache* trees = carver.Take<LeanTreeCache>(sets);
    float* kept = carver.Take<float>(sets * floats);
    float* durations = carver.Take<float>(sets * leaves);
    UInt32* stateFirst = carver.Take<UInt32>(states + 1);
    LeanTransition* lean = carver.Take<LeanTransition>(transitions);
    LeanCondition* resolved = carver.Take<LeanCondition>(conditions);
    // The sizing pass ends here, before anything is written through null pointers.
    if (table == nullptr)
        return nullptr;
    table->trees = trees;
    for (UInt32 i = 0; i < sets; ++i)
    {
        // Each set gets its own stretch of the shared array: with 4 floats per set, set 2 keeps
        // entries 8 to 11.
        trees[i].floats = floats != 0 ? kept + i * floats : nullptr;
        trees[i].leaves.durations = leaves != 0 ? durations + i * leaves : nullptr;
    }
    table->stateFirst = stateFirst;
    table->transitions = lean;
    table->conditions = resolved;
    return table;
}
} // namespace

void BindStateMachineTransitions(const StateMachineConstant& constant, const ValueArrayConstant* valuesConstant,
                                 StateMachineWorkspace& workspace, BlobAllocator& allocator)
{
    // Rebinding drops the cached trees with the old table, so the next cached evaluation starts
    // empty.
    DestroyStateMachineTransitionTable(workspace.transitionTable, allocator);
    workspace.transitionTable = nullptr;
    const UInt32 stateCount = constant.m_StateConstantArray.size();
    UInt32 transitions = constant.m_AnyStateTransitionConstantArray.size(), conditions = 0;
    auto countConditions = [&conditions](const BlobArray<OffsetPtr<TransitionConstant>>& list) {
        // Null conditions are counted too, because AddTransitions gives them a slot.
        for (const OffsetPtr<TransitionConstant>& t : list)
            conditions += t.IsNull() ? 0 : t->m_ConditionConstantArray.size();
    };
    countConditions(constant.m_AnyStateTransitionConstantArray);
    for (const OffsetPtr<StateConstant>& state : constant.m_StateConstantArray)
        if (!state.IsNull())
        {
            transitions += state->m_TransitionConstantArray.size();
            countConditions(state->m_TransitionConstantArray);
        }
    UInt32 floats = 0;
    if (valuesConstant != nullptr)
        for (const ValueConstant& value : valuesConstant->m_ValueArray)
            if (value.m_Type == kFloatType)
                floats = std::max(floats, value.m_Index + 1);
    const UInt32 sets = workspace.motionSetCount;
    // Output 0 gives the size for every set; EvaluateMotionSetBlendTree skips the cache for an
    // output whose count differs.
    const UInt32 leaves = sets > 0 ? workspace.blendTreeOutputs[0]->m_Count : 0;
    BlockCarver sizing(nullptr);
    CarveTable(sizing, sets, floats, leaves, stateCount, transitions, conditions);
    BlockCarver carver(static_cast<char*>(allocator.Allocate(sizing.Size(), alignof(StateMachineTransitionTable))));
    StateMachineTransitionTable* table = CarveTable(carver, sets, floats, leaves, stateCount, transitions, conditions);
    table->blockSize = UInt32(sizing.Size());
    table->constant = &constant;
    table->valuesConstant = valuesConstant;
    table->stateCount = stateCount;
    table->transitionCount = transitions;
    table->motionSetCount = sets;
    table->leafCapacity = leaves;
    table->floatCapacity = floats;
    UInt32 transition = 0, condition = 0;
    for (UInt32 s = 0; s < stateCount; ++s)
    {
        // Recorded for a null state too, whose range is then empty. States with 2, 0 and 3
        // transitions give 0, 2, 2, and the any-state transitions start at 5.
        table->stateFirst[s] = transition;
        if (!constant.m_StateConstantArray[s].IsNull())
            AddTransitions(constant.m_StateConstantArray[s]->m_TransitionConstantArray, valuesConstant, *table, transition, condition);
    }
    table->stateFirst[stateCount] = transition;
    AddTransitions(constant.m_AnyStateTransitionConstantArray, valuesConstant, *table, transition, condition);
    workspace.transitionTable = table;
}

// first and last index the flat array: stateFirst[s] and stateFirst[s + 1] for a state,
// stateFirst[stateCount] and transitionCount for the any-state list.
bool AnyLeanTransitionFires(const StateMachineTransitionTable& table, UInt32 first, UInt32 last, const TransitionTimes& times,
                            const ValueArray& values)
{
    for (UInt32 i = first; i < last; ++i)
    {
        const LeanTransition& t = table.transitions[i];
        if (t.never)
            continue;
        float overshoot = 0;
        // An exit time must be crossed in this step, and then an empty condition list is enough.
        // Without an exit time at least one condition is needed, or the transition would start on
        // every step.
        if (t.hasExitTime ? !ExitTimeFires(t.exitTime, times.before, times.now, overshoot) : t.conditionCount == 0)
            continue;
        bool holds = true;
        for (UInt32 c = 0; c < t.conditionCount && holds; ++c)
            holds = LeanConditionHolds(table.conditions[t.firstCondition + c], values);
        if (holds)
            return true;
    }
    return false;
}

void EvaluateMotionSetBlendTree(const BlendTreeConstant& tree, UInt32 motionSet, const ValueArray* values, const ControllerClipTable& clips,
                                StateMachineWorkspace& workspace)
{
    BlendTreeInput& treeInput = *workspace.blendTreeInputs[motionSet];
    BlendTreeOutput& treeOutput = *workspace.blendTreeOutputs[motionSet];
    treeInput.m_Constant = workspace.valuesConstant;
    treeInput.m_Values = values;
    StateMachineTransitionTable* table = workspace.transitionTable;
    LeanTreeCache* cache = nullptr;
    // The cache serves when its arrays fit: the leaf count must match, the float count must not
    // exceed what was reserved, and the parameters must be those the table was bound with.
    if (table != nullptr && motionSet < table->motionSetCount && table->valuesConstant == workspace.valuesConstant && values != nullptr &&
        values->m_FloatValues.size() <= table->floatCapacity && treeOutput.m_Count == table->leafCapacity &&
        IsStateMachineLeanStepEnabled())
        cache = &table->trees[motionSet];
    if (cache == nullptr)
    {
        EvaluateBlendTree(tree, treeInput, treeOutput, *workspace.blendTreeWorkspaces[motionSet], clips);
        return;
    }
    // Compared as bits: a NaN parameter reads the same as before, and -0 differs from 0.
    const UInt32 floats = values->m_FloatValues.size();
    const UInt32* now = reinterpret_cast<const UInt32*>(values->m_FloatValues.begin());
    UInt32* kept = reinterpret_cast<UInt32*>(cache->floats);
    // A new table's cache has a null tree, so its first call cannot match.
    bool same = cache->tree == &tree && cache->values == values && cache->floatCount == floats;
    for (UInt32 k = 0; k < floats && same; ++k)
        same = kept[k] == now[k];
    if (same)
    {
        // Items and weights stay as they are; the duration is refreshed because clip lengths can
        // change while the parameters do not.
        treeOutput.m_Duration = ComputeBlendTreeDuration(treeOutput, cache->leaves, clips);
        return;
    }
    EvaluateBlendTree(tree, treeInput, treeOutput, *workspace.blendTreeWorkspaces[motionSet], clips, &cache->leaves);
    // The key is stored once the evaluation has filled the output and cache->leaves, so they
    // describe the same inputs.
    cache->tree = &tree;
    cache->values = values;
    cache->floatCount = floats;
    for (UInt32 k = 0; k < floats; ++k)
        kept[k] = now[k];
}
