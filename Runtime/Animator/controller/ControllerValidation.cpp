/*
 * Checks that the indices and array sizes in a controller fit together before anything follows
 * them. CheckControllerConstant is the logging entry; it calls ValidateControllerConstant, which
 * goes through machines, then layers, then parameters, and hands each blend tree to
 * ValidateBlendTree. The first problem ends the walk, and the error names the field by its full
 * path from the root. The order matters, because later steps use pointers and counts that earlier
 * ones have checked. The error string is written only on failure.
 */
#include "Runtime/Animator/controller/ControllerValidation.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Logging/ErrorTiers.h"

namespace
{
// Declared apart from its body to carry the attribute, which makes the compiler check the
// arguments against the format as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Longer text is cut to 511 characters plus the terminator, so a very deep path or long name
    // loses its end but never overruns the buffer.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// With 5 states and 2 selectors, 0 to 4, 30000, 30001 and kNoDestination pass, while 5 and 30002
// fail.
bool CheckDestination(UInt32 destination, UInt32 stateCount, UInt32 selectorCount, const std::string& where, std::string& error)
{
    // kNoDestination is accepted first, because the selector test below would turn it down as a
    // number far out of range.
    if (destination == kNoDestination || destination < stateCount)
        return true;
    // The lower bound comes first so that the unsigned subtraction cannot wrap round.
    if (destination >= kSelectorStateBase && destination - kSelectorStateBase < selectorCount)
        return true;
    error = Format("%s names no state or selector (%u; %u states, %u selectors)", where.c_str(), destination, stateCount, selectorCount);
    return false;
}

// Looks only for null slots; an empty array passes, since a transition may have no conditions.
bool CheckConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const std::string& where, std::string& error)
{
    for (UInt32 c = 0; c < conditions.size(); ++c)
        if (conditions[c].IsNull())
        {
            error = Format("%s.m_ConditionConstantArray[%u] is missing", where.c_str(), c);
            return false;
        }
    return true;
}

// Used for the any-state transitions of a machine and for those of each state. The counts must
// come from the machine that owns the transitions, as destinations are local to it.
bool CheckTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& transitions, UInt32 stateCount, UInt32 selectorCount,
                      const std::string& where, std::string& error)
{
    for (UInt32 t = 0; t < transitions.size(); ++t)
    {
        const std::string name = Format("%s[%u]", where.c_str(), t);
        if (transitions[t].IsNull())
        {
            error = name + " is missing";
            return false;
        }
        // The || stops at the first failure, so the second check cannot overwrite the error of the
        // first.
        if (!CheckDestination(transitions[t]->m_DestinationState, stateCount, selectorCount, name + ".m_DestinationState", error) ||
            !CheckConditions(transitions[t]->m_ConditionConstantArray, name, error))
            return false;
    }
    return true;
}

// Tells how many defaults exist for a kind of parameter, which is the upper limit for that
// parameter's m_Index.
UInt32 PartCount(const ValueArray& values, UInt32 type)
{
    switch (type)
    {
    case kFloatType: return values.m_FloatValues.size();
    case kInt32Type: return values.m_IntValues.size();
    // Triggers have no array of their own and share the bool values.
    case kBoolType:
    case kTriggerType: return values.m_BoolValues.size();
    case kPositionType: return values.m_PositionValues.size();
    case kQuaternionType: return values.m_QuaternionValues.size();
    case kScaleType: return values.m_ScaleValues.size();
    // An unlisted type has no array to measure. The largest UInt32 keeps the caller's range test
    // from reporting it as an index that is too high.
    default: return ~0u;
    }
}
} // namespace

// Paths in the error start at the tree; the caller puts the path of the tree in front. A tree
// without nodes passes.
bool ValidateBlendTree(const BlendTreeConstant& tree, std::string& error)
{
    const UInt32 nodeCount = tree.m_NodeArray.size();
    for (UInt32 i = 0; i < nodeCount; ++i)
    {
        if (tree.m_NodeArray[i].IsNull())
        {
            error = Format("m_NodeArray[%u] is missing", i);
            return false;
        }
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        const UInt32 n = node.m_ChildIndices.size();
        for (UInt32 k = 0; k < n; ++k)
        {
            const UInt32 child = node.m_ChildIndices[k];
            // In a tree of 4 nodes, node 1 may name nodes 2 and 3 only. Indices that always rise
            // mean a walk from parent to child must end.
            if (child >= nodeCount || child <= i)
            {
                error = Format("m_NodeArray[%u].m_ChildIndices[%u] is %u: children must come after their parent among %u nodes", i, k,
                               child, nodeCount);
                return false;
            }
        }
        // A node without children blends nothing, so it needs no blend data. Without this exit, a
        // 2D node that has neither children nor data would be rejected.
        if (n == 0)
            continue;
        switch (node.m_BlendType)
        {
        case kBlend1d:
        {
            // A missing block counts as 0 thresholds. As n is at least 1 here, the one comparison
            // covers both a missing block and a wrong size.
            const UInt32 thresholds = node.m_Blend1dData.IsNull() ? 0 : node.m_Blend1dData->m_ChildThresholdArray.size();
            if (thresholds != n)
            {
                error = Format("m_NodeArray[%u].m_Blend1dData.m_ChildThresholdArray has %u thresholds for %u children", i, thresholds, n);
                return false;
            }
            break;
        }
        case kBlend2dSimpleDirectional:
        case kBlend2dFreeformDirectional:
        case kBlend2dFreeformCartesian:
        {
            if (node.m_Blend2dData.IsNull())
            {
                error = Format("m_NodeArray[%u].m_Blend2dData is missing", i);
                return false;
            }
            const Blend2dDataConstant& data = *node.m_Blend2dData;
            // The simple directional type needs positions only, so the tests on pair arrays and
            // neighbour lists are tied to this flag.
            const bool freeform = node.m_BlendType != kBlend2dSimpleDirectional;
            // Computed in 64 bits because 65536 children would give 0 in 32 bits, and an empty
            // pair array would then seem to fit.
            const UInt64 pairs = UInt64(n) * n;
            // The chain below records the first array of the wrong size with its actual and needed
            // count; field stays null when all of them fit.
            const char* field = nullptr;
            UInt64 have = 0, want = 0;
            if (data.m_ChildPositionArray.size() != n)
                field = "m_ChildPositionArray", have = data.m_ChildPositionArray.size(), want = n;
            else if (node.m_BlendType == kBlend2dFreeformDirectional && data.m_ChildMagnitudeArray.size() != n)
                field = "m_ChildMagnitudeArray", have = data.m_ChildMagnitudeArray.size(), want = n;
            else if (freeform && data.m_ChildPairVectorArray.size() != pairs)
                field = "m_ChildPairVectorArray", have = data.m_ChildPairVectorArray.size(), want = pairs;
            else if (freeform && data.m_ChildPairAvgMagInvArray.size() != pairs)
                field = "m_ChildPairAvgMagInvArray", have = data.m_ChildPairAvgMagInvArray.size(), want = pairs;
            else if (freeform && data.m_ChildNeighborListArray.size() != n)
                field = "m_ChildNeighborListArray", have = data.m_ChildNeighborListArray.size(), want = n;
            if (field != nullptr)
            {
                error = Format("m_NodeArray[%u].m_Blend2dData.%s has %llu entries for %u children (needs %llu)", i, field,
                               (unsigned long long)have, n, (unsigned long long)want);
                return false;
            }
            // Runs after the size test, since it reads list k for every child. A neighbour is
            // compared with the number of children, not with the number of nodes.
            for (UInt32 k = 0; freeform && k < n; ++k)
                for (UInt32 j = 0; j < data.m_ChildNeighborListArray[k].m_NeighborArray.size(); ++j)
                    if (data.m_ChildNeighborListArray[k].m_NeighborArray[j] >= n)
                    {
                        error =
                            Format("m_NodeArray[%u].m_Blend2dData.m_ChildNeighborListArray[%u].m_NeighborArray[%u] is %u among %u children",
                                   i, k, j, data.m_ChildNeighborListArray[k].m_NeighborArray[j], n);
                        return false;
                    }
            break;
        }
        case kBlendDirect:
        {
            // Counted as in the 1D case: a missing block gives 0 and fails against the children.
            const UInt32 events = node.m_BlendDirectData.IsNull() ? 0 : node.m_BlendDirectData->m_ChildBlendEventIDArray.size();
            if (events != n)
            {
                error = Format("m_NodeArray[%u].m_BlendDirectData.m_ChildBlendEventIDArray has %u entries for %u children", i, events, n);
                return false;
            }
            break;
        }
        default: break;
        }
    }
    return true;
}

// An empty controller passes. Loops over machines come first because the layer loop relies on
// their result.
bool ValidateControllerConstant(const ControllerConstant& constant, std::string& error)
{
    const UInt32 machineCount = constant.m_StateMachineArray.size();
    for (UInt32 s = 0; s < machineCount; ++s)
    {
        const std::string machineName = Format("m_StateMachineArray[%u]", s);
        if (constant.m_StateMachineArray[s].IsNull())
        {
            error = machineName + " is missing";
            return false;
        }
        const StateMachineConstant& machine = *constant.m_StateMachineArray[s];
        const UInt32 stateCount = machine.m_StateConstantArray.size();
        const UInt32 selectorCount = machine.m_SelectorStateConstantArray.size();
        // A machine without states is let through; its default of 0 would otherwise fail, as 0 is
        // not below 0.
        if (stateCount != 0 && machine.m_DefaultState >= stateCount)
        {
            error = Format("%s.m_DefaultState is %u among %u states", machineName.c_str(), machine.m_DefaultState, stateCount);
            return false;
        }
        // Each layer on the machine adds one motion set; a stored count beyond
        // the layers would size the machine's memory by nothing in the data.
        if (machine.m_MotionSetCount > constant.m_LayerArray.size())
        {
            error = Format("%s.m_MotionSetCount is %u among %u layers", machineName.c_str(), machine.m_MotionSetCount,
                           UInt32(constant.m_LayerArray.size()));
            return false;
        }
        if (!CheckTransitions(machine.m_AnyStateTransitionConstantArray, stateCount, selectorCount,
                              machineName + ".m_AnyStateTransitionConstantArray", error))
            return false;
        for (UInt32 i = 0; i < selectorCount; ++i)
        {
            const std::string selectorName = Format("%s.m_SelectorStateConstantArray[%u]", machineName.c_str(), i);
            if (machine.m_SelectorStateConstantArray[i].IsNull())
            {
                error = selectorName + " is missing";
                return false;
            }
            // These are SelectorTransitionConstant records, which CheckTransitions does not take,
            // so the loop repeats its steps with the same two helpers.
            const auto& transitions = machine.m_SelectorStateConstantArray[i]->m_TransitionConstantArray;
            for (UInt32 t = 0; t < transitions.size(); ++t)
            {
                const std::string name = Format("%s.m_TransitionConstantArray[%u]", selectorName.c_str(), t);
                if (transitions[t].IsNull())
                {
                    error = name + " is missing";
                    return false;
                }
                if (!CheckDestination(transitions[t]->m_Destination, stateCount, selectorCount, name + ".m_Destination", error) ||
                    !CheckConditions(transitions[t]->m_ConditionConstantArray, name, error))
                    return false;
            }
        }
        for (UInt32 i = 0; i < stateCount; ++i)
        {
            const std::string stateName = Format("%s.m_StateConstantArray[%u]", machineName.c_str(), i);
            if (machine.m_StateConstantArray[i].IsNull())
            {
                error = stateName + " is missing";
                return false;
            }
            // The null test just above has to come before this dereference; the same pattern
            // guards machines, selectors, trees and layers.
            const StateConstant& state = *machine.m_StateConstantArray[i];
            if (!CheckTransitions(state.m_TransitionConstantArray, stateCount, selectorCount, stateName + ".m_TransitionConstantArray",
                                  error))
                return false;
            const UInt32 treeCount = state.m_BlendTreeConstantArray.size();
            for (UInt32 m = 0; m < state.m_BlendTreeConstantIndexArray.size(); ++m)
            {
                const SInt32 index = state.m_BlendTreeConstantIndexArray[m];
                // Any value from -1 up to treeCount - 1 is valid. With 2 trees, -1, 0 and 1 pass
                // while -2 and 2 fail. The sign is tested before the cast, which would turn a
                // negative index into a huge one.
                if (index < -1 || (index >= 0 && UInt32(index) >= treeCount))
                {
                    error =
                        Format("%s.m_BlendTreeConstantIndexArray[%u] is %d among %u blend trees", stateName.c_str(), m, index, treeCount);
                    return false;
                }
            }
            for (UInt32 t = 0; t < treeCount; ++t)
            {
                if (state.m_BlendTreeConstantArray[t].IsNull())
                {
                    error = Format("%s.m_BlendTreeConstantArray[%u] is missing", stateName.c_str(), t);
                    return false;
                }
                // Receives the path inside the tree, such as "m_NodeArray[3] is missing", which is
                // then joined to the path of the state and tree.
                std::string treeError;
                if (!ValidateBlendTree(*state.m_BlendTreeConstantArray[t], treeError))
                {
                    error = Format("%s.m_BlendTreeConstantArray[%u].%s", stateName.c_str(), t, treeError.c_str());
                    return false;
                }
            }
        }
    }
    for (UInt32 l = 0; l < constant.m_LayerArray.size(); ++l)
    {
        if (constant.m_LayerArray[l].IsNull())
        {
            error = Format("m_LayerArray[%u] is missing", l);
            return false;
        }
        const LayerConstant& layer = *constant.m_LayerArray[l];
        // Also rejects every layer of a controller that has no state machines.
        if (layer.m_StateMachineIndex >= machineCount)
        {
            error =
                Format("m_LayerArray[%u].m_StateMachineIndex is %u among %u state machines", l, layer.m_StateMachineIndex, machineCount);
            return false;
        }
        // Needs no null test: the index was checked just above, and the first loop has returned
        // already if any machine was missing.
        const UInt32 motionSets = constant.m_StateMachineArray[layer.m_StateMachineIndex]->m_MotionSetCount;
        // A machine whose count is 0 cannot be used by any layer, since even motion set 0 fails
        // here.
        if (layer.m_StateMachineMotionSetIndex >= motionSets)
        {
            error = Format("m_LayerArray[%u].m_StateMachineMotionSetIndex is %u among %u motion sets", l,
                           layer.m_StateMachineMotionSetIndex, motionSets);
            return false;
        }
    }
    if (!constant.m_Values.IsNull())
    {
        const BlobArray<ValueConstant>& values = constant.m_Values->m_ValueArray;
        // With no defaults given, each listed kind counts 0 values, so the first parameter of such
        // a kind is reported and no null pointer is followed.
        ValueArray empty;
        const ValueArray& defaults = constant.m_DefaultValues.IsNull() ? empty : *constant.m_DefaultValues;
        for (UInt32 v = 0; v < values.size(); ++v)
        {
            const UInt32 count = PartCount(defaults, values[v].m_Type);
            // The limit depends on the kind. With 3 float and 1 bool defaults, index 2 is valid
            // for a float parameter but not for a bool.
            if (values[v].m_Index >= count)
            {
                error =
                    Format("m_Values.m_ValueArray[%u].m_Index is %u beyond the %u default values of its kind", v, values[v].m_Index, count);
                return false;
            }
        }
    }
    return true;
}

// Returns true without logging when the controller is valid. On false an error has been logged,
// and the caller must not use the constant.
bool CheckControllerConstant(const ControllerConstant& constant, const char* controllerName)
{
    std::string error;
    if (ValidateControllerConstant(constant, error))
        return true;
    // A null name is replaced before formatting, as %s may not be given a null pointer. The
    // message passes through the same 512-byte buffer, so a long name shortens the error after it.
    const std::string message =
        Format("The controller '%s' is damaged and is not used: %s", controllerName == nullptr ? "" : controllerName, error.c_str());
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
    return false;
}
