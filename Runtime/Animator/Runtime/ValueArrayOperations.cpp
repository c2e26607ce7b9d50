/*
 * Creates, copies, masks and blends sets of animation values that a ValueArrayConstant describes.
 * The constant's kinds decide how many slots each typed part gets, and masks and weights are built
 * from the same counts, so index i of a part means the same value in all three. Two blending
 * schemes live here: ValueArrayBlend layers one source at a time over an output and tracks
 * unwritten entries, while the weighted calls run start or add, then more adds, then finish over
 * an accumulator. The Floats variants do the weighted work without masks, for layouts holding
 * nothing but floats. Loops stop at the shortest array involved, so entries past it are generally
 * left as they were.
 */
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"

namespace
{
// The position of a name here is the index taken by GetWellKnownValueID and GetWellKnownValueName,
// so reordering or inserting entries changes what existing indexes mean. The list has to match
// kWellKnownValueCount: a surplus name does not compile, and a shortfall leaves null pointers at
// the end for the table to hash.
const char* const kWellKnownNames[kWellKnownValueCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

// Hashes every name up front, so that looking up an ID costs one array read instead of a CRC over
// the string.
struct WellKnownTable
{
    // Parallel to kWellKnownNames: ids[i] is the CRC32 of name i.
    UInt32 ids[kWellKnownValueCount];
    WellKnownTable()
    {
        for (int i = 0; i < kWellKnownValueCount; ++i)
            ids[i] = ComputeCRC32(kWellKnownNames[i]);
    }
};

// Built once; the static's guard makes it complete before any reader sees it.
const WellKnownTable& GetTable()
{
    static const WellKnownTable table;
    return table;
}

// Allocates one contiguous array and copy-constructs fill into each element. A count of zero
// allocates nothing and gives null, which FreeParts recognises. T should be trivially
// destructible, since FreeParts returns the memory without running element destructors.
template<class T>
T* AllocateParts(UInt32 count, size_t alignment, BlobAllocator& allocator, const T& fill)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * size_t(count), alignment));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T(fill);
    return first;
}

// Resets the part after releasing it, so a second call finds null and does nothing.
template<class T>
void FreeParts(BlobArray<T>& part, BlobAllocator& allocator)
{
    if (part.begin() != nullptr)
        allocator.Deallocate(part.begin());
    part.Set(nullptr, 0);
}

// Number of slots each typed part needs. bools covers plain bools and triggers together.
struct KindCounts
{
    UInt32 bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};

// Sizes come from how often a kind occurs, not from m_Index, so a layout is expected to number its
// slots from 0 within each kind. For example float, int, float gives floats = 2 and ints = 1, with
// slots 0, 0, 1. A slot beyond its count has no storage, and CopyValue skips it.
KindCounts CountKinds(const ValueArrayConstant& constant)
{
    KindCounts counts;
    for (const ValueConstant& value : constant.m_ValueArray)
    {
        switch (value.m_Type)
        {
        // Triggers are stored in the bool part, so both kinds draw their slots from one numbering.
        case kBoolType:
        case kTriggerType: ++counts.bools; break;
        case kInt32Type: ++counts.ints; break;
        case kFloatType: ++counts.floats; break;
        case kPositionType: ++counts.positions; break;
        case kQuaternionType: ++counts.quaternions; break;
        case kScaleType: ++counts.scales; break;
        // Kinds without storage, such as the default 10 of a ValueConstant, get no slot in any
        // part.
        default: break;
        }
    }
    return counts;
}

// Builds a value, mask or weight set: the struct first, then one separate allocation for each part
// that is not empty. The last six arguments are the initial values in the order bool, int, float,
// position, quaternion, scale. The caller owns the result and gives it back through DestroyParts
// with the same allocator.
template<class Parts, class B, class I, class F, class V>
Parts* CreateParts(const KindCounts& counts, bool withBools, BlobAllocator& allocator, B b, I i, F f, V p, V q, V s)
{
    Parts* parts = new (allocator.Allocate(sizeof(Parts), alignof(Parts))) Parts();
    // Masks and weights pass false and keep an empty bool part even when the layout has bools.
    // Operations bounded by that part's size then do nothing for bools.
    if (withBools)
        parts->m_BoolValues.Set(AllocateParts(counts.bools, 1, allocator, b), counts.bools);
    parts->m_IntValues.Set(AllocateParts(counts.ints, alignof(I), allocator, i), counts.ints);
    parts->m_FloatValues.Set(AllocateParts(counts.floats, alignof(F), allocator, f), counts.floats);
    // The blends read vectors with aligned SSE loads, which fault on addresses that are not
    // multiples of 16. The floor also applies to masks and weights, where V is a bool or a float
    // and would otherwise ask for 1 or 4.
    const size_t vectorAlignment = alignof(V) > 16 ? alignof(V) : 16;
    parts->m_PositionValues.Set(AllocateParts(counts.positions, vectorAlignment, allocator, p), counts.positions);
    parts->m_QuaternionValues.Set(AllocateParts(counts.quaternions, vectorAlignment, allocator, q), counts.quaternions);
    parts->m_ScaleValues.Set(AllocateParts(counts.scales, vectorAlignment, allocator, s), counts.scales);
    return parts;
}

// The arrays go first because the only handles to them are inside the struct. The struct was made
// by placement new, so its destructor is called by hand before its memory is returned. Null is
// accepted.
template<class Parts>
void DestroyParts(Parts* parts, BlobAllocator& allocator)
{
    if (parts == nullptr)
        return;
    FreeParts(parts->m_BoolValues, allocator);
    FreeParts(parts->m_IntValues, allocator);
    FreeParts(parts->m_FloatValues, allocator);
    FreeParts(parts->m_PositionValues, allocator);
    FreeParts(parts->m_QuaternionValues, allocator);
    FreeParts(parts->m_ScaleValues, allocator);
    parts->~Parts();
    allocator.Deallocate(parts);
}

// The shortest of the given arrays, used as the loop bound: sizes 5, 8 and 3 give 3. One empty
// array among them makes the whole operation do nothing.
template<class... Arrays>
UInt32 MinCount(const Arrays&... arrays)
{
    return std::min({arrays.size()...});
}

// Calls op(a[i], b[i], ...) per mask-part pair for the five non-bool kinds.
template<class Op>
void ForEachNonBoolPart(ValueArrayMask& mask, Op op)
{
    op(mask.m_IntValues);
    op(mask.m_FloatValues);
    op(mask.m_PositionValues);
    op(mask.m_QuaternionValues);
    op(mask.m_ScaleValues);
}

// Four mask flags (each 0 or 1) as lane masks, and back.
static_assert(sizeof(bool) == 1);
// Widens four flag bytes to 32-bit lanes by interleaving zeros twice, then turns every lane above
// zero into all ones. Flags 1, 0, 1, 1 load as 0x01010001 and become the lanes 1, 0, 1, 1, then
// all ones, zero, all ones, all ones. Exactly four bytes are read, at any alignment, so callers
// need four entries left.
inline __m128 LoadMask4(const bool* flags)
{
    int32_t bytes;
    std::memcpy(&bytes, flags, sizeof(bytes));
    __m128i lanes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
    lanes = _mm_unpacklo_epi16(lanes, _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_cmpgt_epi32(lanes, _mm_setzero_si128()));
}

inline void StoreMask4(bool* flags, __m128 lanes)
{
    // Reducing all-ones lanes to 1 has to come before the packing. Such a lane is -1 as a signed
    // number, and the unsigned pack below would clamp it to 0, losing the flag. It also leaves
    // bytes that are valid bools.
    __m128i ones = _mm_and_si128(_mm_castps_si128(lanes), _mm_set1_epi32(1));
    ones = _mm_packs_epi32(ones, ones);
    ones = _mm_packus_epi16(ones, ones);
    const int32_t bytes = _mm_cvtsi128_si32(ones);
    std::memcpy(flags, &bytes, sizeof(bytes));
}

// a where lanes are set, else b.
inline __m128 SelectLanes(__m128 lanes, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(lanes, a), _mm_andnot_ps(lanes, b)); }

// Whether the 16 flags at flags are all set: most blends write every value,
// and their loops then need no lane selection.
inline bool AllSet16(const bool* flags)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags));
    // One result bit per flag, so a single clear flag at position 3 gives 0xFFF7 and the test
    // fails. The compare is with exactly 1, which is why flags must hold no other non-zero byte.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(1))) == 0xFFFF;
}

// The hot loops read through raw pointers taken once: a bool store may alias
// a blob array's offset, which would make every indexed access reload it.
template<class T>
void CopyMaskedPart(const BlobArray<T>& src, BlobArray<T>& dst, const BlobArray<bool>& mask)
{
    // Leaving on zero happens before any begin() is taken. This is also the path for the bool part
    // of a mask from CreateValueArrayMask, which is empty.
    const UInt32 count = MinCount(src, dst, mask);
    if (count == 0)
        return;
    const T* s = src.begin();
    T* d = dst.begin();
    const bool* m = mask.begin();
    UInt32 i = 0;
    // Only floats take the four-lane path; other types go straight to the scalar loop. The lane
    // path stores all four entries, writing back the old value where the flag is clear, so
    // unmasked entries of dst are still written to.
    if constexpr (std::is_same_v<T, float>)
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(d + i, SelectLanes(LoadMask4(m + i), _mm_loadu_ps(s + i), _mm_loadu_ps(d + i)));
    for (; i < count; ++i)
        if (m[i])
            d[i] = s[i];
}

// Copies the common prefix and leaves any longer tail of dst alone. memmove allows src and dst to
// overlap or be the same array, and T must be trivially copyable.
template<class T>
void CopyPart(const BlobArray<T>& src, BlobArray<T>& dst)
{
    const UInt32 count = MinCount(src, dst);
    if (count != 0)
        std::memmove(dst.begin(), src.begin(), sizeof(T) * count);
}

// Copies the value src entry describes into the slot dst entry describes,
// when both have the same kind and both slots exist.
void CopyValue(const ValueConstant& srcEntry, const ValueArray& src, const ValueConstant& dstEntry, ValueArray& dst)
{
    // The kinds must be equal, not just stored alike: a trigger is not copied into a bool although
    // both live in m_BoolValues.
    if (srcEntry.m_Type != dstEntry.m_Type)
        return;
    // m_Index is the slot inside the typed part. It is not the entry's position in the constant,
    // which is what the maps of gather and scatter refer to.
    const UInt32 from = srcEntry.m_Index;
    const UInt32 to = dstEntry.m_Index;
    // Slots come from layout data, so both ends are checked against the real array sizes. An entry
    // pointing outside either one is skipped and dst keeps its value.
    auto copy = [from, to](const auto& s, auto& d) {
        if (from < s.size() && to < d.size())
            d[to] = s[from];
    };
    switch (srcEntry.m_Type)
    {
    case kBoolType:
    case kTriggerType: copy(src.m_BoolValues, dst.m_BoolValues); break;
    case kInt32Type: copy(src.m_IntValues, dst.m_IntValues); break;
    case kFloatType: copy(src.m_FloatValues, dst.m_FloatValues); break;
    case kPositionType: copy(src.m_PositionValues, dst.m_PositionValues); break;
    case kQuaternionType: copy(src.m_QuaternionValues, dst.m_QuaternionValues); break;
    case kScaleType: copy(src.m_ScaleValues, dst.m_ScaleValues); break;
    default: break;
    }
}

math::float4 Splat(float w) { return math::float4(w, w, w, w); }

// Callers use only the sign: below zero, the two quaternions lie in opposite halves of the sphere
// and one has to be negated before they are summed.
float Dot4(const math::float4& a, const math::float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The entries i under every array's count where the mask is set.
template<class Op, class... Arrays>
void ForMasked(const BlobArray<bool>& mask, Op op, const Arrays&... arrays)
{
    // The arrays are passed only for their sizes; op captures what it works on. An array that op
    // indexes but that is not passed here does not limit i, so keep the two lists in step.
    const UInt32 count = MinCount(mask, arrays...);
    for (UInt32 i = 0; i < count; ++i)
        if (mask[i])
            op(i);
}
} // namespace

// Returns 0 for an index outside the table. New layout entries also carry an m_ID of 0, so passing
// that result on to FindValueIndex can match an entry that was never given an ID.
UInt32 GetWellKnownValueID(int index)
{
    if (index < 0 || index >= kWellKnownValueCount)
        return 0;
    return GetTable().ids[index];
}

// The result points at a string literal, so the caller must not free it. An index outside the
// table gives null.
const char* GetWellKnownValueName(int index)
{
    if (index < 0 || index >= kWellKnownValueCount)
        return nullptr;
    return kWellKnownNames[index];
}

// Linear search returning the position in m_ValueArray, not the slot in m_Index, or -1 when there
// is no constant or no match. With duplicate IDs the first entry wins.
SInt32 FindValueIndex(const ValueArrayConstant* constant, UInt32 id)
{
    if (constant == nullptr)
        return -1;
    for (UInt32 i = 0; i < constant->m_ValueArray.size(); ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return SInt32(i);
    return -1;
}

// Makes a layout of count values that all share one kind, with IDs and type hashes at 0. With a
// count of zero the entry pointer is null, the loop does not run, and the layout is valid but
// empty.
ValueArrayConstant* CreateValueArrayConstant(UInt32 kind, UInt32 count, RuntimeAllocator& allocator)
{
    auto* constant = new (allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant))) ValueArrayConstant();
    ValueConstant* values = AllocateParts(count, alignof(ValueConstant), allocator, ValueConstant());
    for (UInt32 i = 0; i < count; ++i)
    {
        values[i].m_ID = 0;
        values[i].m_TypeID = 0;
        values[i].m_Type = kind;
        // Slot equals position only because all entries have the same kind. Three entries get the
        // slots 0, 1, 2, matching the three that CountKinds then reserves.
        values[i].m_Index = i;
    }
    constant->m_ValueArray.Set(values, count);
    return constant;
}

// Copies the first count entries, or all of them if fewer exist: asking for 10 of 4 gives 4. Slots
// are copied unchanged, so if src does not number its slots in ascending order, a shortened clone
// can hold slots past the storage sized from it.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& src, UInt32 count, RuntimeAllocator& allocator)
{
    count = std::min(count, src.m_ValueArray.size());
    auto* constant = new (allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant))) ValueArrayConstant();
    ValueConstant* values = AllocateParts(count, alignof(ValueConstant), allocator, ValueConstant());
    for (UInt32 i = 0; i < count; ++i)
        values[i] = src.m_ValueArray[i];
    constant->m_ValueArray.Set(values, count);
    return constant;
}

// Must be given the allocator that made the constant. The entry array is released before the
// struct that points to it, and null is ignored.
void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeParts(constant->m_ValueArray, allocator);
    constant->~ValueArrayConstant();
    allocator.Deallocate(constant);
}

// New values start neutral: false, zero, no translation, the identity rotation (0, 0, 0, 1) and
// unit scale. An all-zero rotation or scale would not be neutral in the quaternion products or as
// a transform.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    using math::float4;
    return CreateParts<ValueArray>(CountKinds(constant), true, allocator, false, SInt32(0), 0.0f, float4(0, 0, 0, 0), float4(0, 0, 0, 1),
                                   float4(1, 1, 1, 1));
}

void DestroyValueArray(ValueArray* array, BlobAllocator& allocator) { DestroyParts(array, allocator); }

// All flags start clear. Bools and triggers get no flags, so masked operations with such a mask
// leave those values alone.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateParts<ValueArrayMask>(CountKinds(constant), false, allocator, false, false, false, false, false, false);
}

void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeAllocator& allocator) { DestroyParts(mask, allocator); }

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateParts<ValueArrayWeight>(CountKinds(constant), false, allocator, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Despite its name, this overload releases a weight set. The argument type selects it, so a null
// has to be typed as one of the two pointers for the call to resolve.
void DestroyValueArrayMask(ValueArrayWeight* weights, RuntimeAllocator& allocator) { DestroyParts(weights, allocator); }

void ValueArrayMaskFill(ValueArrayMask& mask, bool value)
{
    // Most layouts leave most kinds empty: their parts are not even located.
    ForEachNonBoolPart(mask, [value](BlobArray<bool>& part) {
        // Filling bytes with 1 or 0 is valid for bool because its size is asserted above to be one
        // byte. The lane helpers and AllSet16 depend on exactly these two values.
        if (const UInt32 count = part.size())
            std::memset(part.begin(), value ? 1 : 0, count);
    });
}

void ValueArrayMaskClear(ValueArrayMask& mask) { ValueArrayMaskFill(mask, false); }

// Flags of dst beyond the end of src keep their old state, unlike in ValueArrayMaskAnd, which
// clears them. The bool part is not copied.
void ValueArrayMaskCopy(ValueArrayMask& dst, const ValueArrayMask& src)
{
    CopyPart(src.m_IntValues, dst.m_IntValues);
    CopyPart(src.m_FloatValues, dst.m_FloatValues);
    CopyPart(src.m_PositionValues, dst.m_PositionValues);
    CopyPart(src.m_QuaternionValues, dst.m_QuaternionValues);
    CopyPart(src.m_ScaleValues, dst.m_ScaleValues);
}

// A flag src lacks counts as clear. With dst 1, 1, 1 and src 1, 0 the result is 1, 0, 0.
void ValueArrayMaskAnd(ValueArrayMask& dst, const ValueArrayMask& src)
{
    auto andPart = [](BlobArray<bool>& dPart, const BlobArray<bool>& sPart) {
        if (dPart.size() == 0)
            return;
        const UInt32 count = MinCount(dPart, sPart);
        bool* d = dPart.begin();
        const bool* s = sPart.begin();
        for (UInt32 i = 0; i < count; ++i)
            d[i] = d[i] && s[i];
        // Entries src does not have are not set in it.
        for (UInt32 i = count, size = dPart.size(); i < size; ++i)
            d[i] = false;
    };
    andPart(dst.m_IntValues, src.m_IntValues);
    andPart(dst.m_FloatValues, src.m_FloatValues);
    andPart(dst.m_PositionValues, src.m_PositionValues);
    andPart(dst.m_QuaternionValues, src.m_QuaternionValues);
    andPart(dst.m_ScaleValues, src.m_ScaleValues);
}

// Tells whether ValueArrayMaskAnd with src would leave any mask of this shape unchanged, so that
// the call can be skipped. Only the sizes of shape are read, not its flags, so false can also come
// back where the particular mask would not have changed. For a part of three, src 1, 1 gives
// false, and src 1, 1, 1, 0 gives true because the fourth flag has no counterpart.
bool ValueArrayMaskAndKeepsAll(const ValueArrayMask& src, const ValueArrayMask& shape)
{
    auto keeps = [](const BlobArray<bool>& sPart, const BlobArray<bool>& shapePart) {
        // An empty part is left alone; entries past src's are cleared.
        if (shapePart.size() == 0)
            return true;
        // The size test must come first: it keeps the end of the scanned range inside sPart.
        return sPart.size() >= shapePart.size() && std::all_of(sPart.begin(), sPart.begin() + shapePart.size(), [](bool on) { return on; });
    };
    return keeps(src.m_IntValues, shape.m_IntValues) && keeps(src.m_FloatValues, shape.m_FloatValues) &&
           keeps(src.m_PositionValues, shape.m_PositionValues) && keeps(src.m_QuaternionValues, shape.m_QuaternionValues) &&
           keeps(src.m_ScaleValues, shape.m_ScaleValues);
}

void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachNonBoolPart(mask, [](BlobArray<bool>& part) {
        // Eight flags (each 0 or 1) at a time.
        const UInt32 count = part.size();
        if (count == 0)
            return;
        bool* entry = part.begin();
        UInt32 i = 0;
        for (; i + 8 <= count; i += 8)
        {
            uint64_t flags;
            std::memcpy(&flags, entry + i, sizeof(flags));
            // Toggles the low bit of each byte, so flags 1, 0 become 0, 1. A byte holding
            // something other than 0 or 1 would not turn into its logical opposite.
            flags ^= 0x0101010101010101ull;
            std::memcpy(entry + i, &flags, sizeof(flags));
        }
        for (; i < count; ++i)
            entry[i] = !entry[i];
    });
}

void ValueArrayWeightFill(ValueArrayWeight& weights, float value)
{
    for (BlobArray<float>* part :
         {&weights.m_IntValues, &weights.m_FloatValues, &weights.m_PositionValues, &weights.m_QuaternionValues, &weights.m_ScaleValues})
        if (part->size() != 0)
            std::fill(part->begin(), part->end(), value);
}

// Matches values by position within each part and compares no layouts. For arrays with different
// layouts use ValueArrayGather or ValueArrayScatter with a map. Bools are included here.
void ValueArrayCopy(const ValueArray& src, ValueArray& dst)
{
    CopyPart(src.m_BoolValues, dst.m_BoolValues);
    CopyPart(src.m_IntValues, dst.m_IntValues);
    CopyPart(src.m_FloatValues, dst.m_FloatValues);
    CopyPart(src.m_PositionValues, dst.m_PositionValues);
    CopyPart(src.m_QuaternionValues, dst.m_QuaternionValues);
    CopyPart(src.m_ScaleValues, dst.m_ScaleValues);
}

void ValueArrayCopyMasked(const ValueArray& src, ValueArray& dst, const ValueArrayMask& mask)
{
    CopyMaskedPart(src.m_BoolValues, dst.m_BoolValues, mask.m_BoolValues);
    CopyMaskedPart(src.m_IntValues, dst.m_IntValues, mask.m_IntValues);
    CopyMaskedPart(src.m_FloatValues, dst.m_FloatValues, mask.m_FloatValues);
    CopyMaskedPart(src.m_PositionValues, dst.m_PositionValues, mask.m_PositionValues);
    CopyMaskedPart(src.m_QuaternionValues, dst.m_QuaternionValues, mask.m_QuaternionValues);
    CopyMaskedPart(src.m_ScaleValues, dst.m_ScaleValues, mask.m_ScaleValues);
}

namespace
{
// Does an inversion and a masked copy in one pass: dst takes src where the flag was clear, and the
// flag then says whether a copy happened. With flags 1, 0, src 5, 6 and dst 1, 2, dst becomes 1, 6
// and the flags 0, 1.
template<class T>
void InvertAndCopyMaskedPart(const BlobArray<T>& src, BlobArray<T>& dst, BlobArray<bool>& mask)
{
    if (mask.size() == 0)
        return;
    // Entries past src or dst have their flag inverted all the same.
    const UInt32 count = MinCount(src, dst, mask);
    const T* s = src.begin();
    T* d = dst.begin();
    bool* m = mask.begin();
    UInt32 i = 0;
    if constexpr (std::is_same_v<T, float>)
    {
        // XOR with all ones complements a lane mask, turning written lanes into unwritten ones.
        const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
        // Values written everywhere keep what they hold.
        for (; i + 16 <= count && AllSet16(m + i); i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i), _mm_setzero_si128());
        // The sixteen-wide loop stops at the first block with a clear flag. Everything after that
        // comes through here, including later blocks that are fully set.
        for (; i + 4 <= count; i += 4)
        {
            // Taken before StoreMask4 overwrites the same four flags; the copy has to work from
            // the old state.
            const __m128 unwritten = _mm_xor_ps(LoadMask4(m + i), all);
            _mm_storeu_ps(d + i, SelectLanes(unwritten, _mm_loadu_ps(s + i), _mm_loadu_ps(d + i)));
            StoreMask4(m + i, unwritten);
        }
    }
    for (; i < count; ++i)
    {
        const bool unwritten = !m[i];
        if (unwritten)
            d[i] = s[i];
        m[i] = unwritten;
    }
    // i carries on from count, so this covers only mask entries without a value in src or dst.
    // They are inverted too, which leaves the whole part consistently flipped.
    for (const UInt32 size = mask.size(); i < size; ++i)
        m[i] = !m[i];
}
} // namespace

// For the five non-bool kinds this has the effect of ValueArrayMaskInvert followed by
// ValueArrayCopyMasked. If mask marked what had been written to dst, src fills in the rest and
// mask ends up marking those filled entries.
void ValueArrayInvertMaskAndCopyMasked(const ValueArray& src, ValueArray& dst, ValueArrayMask& mask)
{
    // The bool part is not inverted, as in ValueArrayMaskInvert.
    CopyMaskedPart(src.m_BoolValues, dst.m_BoolValues, mask.m_BoolValues);
    InvertAndCopyMaskedPart(src.m_IntValues, dst.m_IntValues, mask.m_IntValues);
    InvertAndCopyMaskedPart(src.m_FloatValues, dst.m_FloatValues, mask.m_FloatValues);
    InvertAndCopyMaskedPart(src.m_PositionValues, dst.m_PositionValues, mask.m_PositionValues);
    InvertAndCopyMaskedPart(src.m_QuaternionValues, dst.m_QuaternionValues, mask.m_QuaternionValues);
    InvertAndCopyMaskedPart(src.m_ScaleValues, dst.m_ScaleValues, mask.m_ScaleValues);
}

// Pulls values into dst: map has one entry per dst value, holding a position in srcConstant. With
// map 2, -1, the first dst value takes source value 2 and the second keeps what it has. map must
// be at least as long as the dst layout.
void ValueArrayGather(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst,
                      const SInt32* map)
{
    for (UInt32 i = 0; i < dstConstant.m_ValueArray.size(); ++i)
    {
        const SInt32 j = map[i];
        // Negative entries are rejected before the cast, which would turn -1 into a huge unsigned
        // number. Positions past the source layout are skipped as well.
        if (j >= 0 && UInt32(j) < srcConstant.m_ValueArray.size())
            CopyValue(srcConstant.m_ValueArray[UInt32(j)], src, dstConstant.m_ValueArray[i], dst);
    }
}

// The opposite direction: map has one entry per src value and names the dst position to write.
// When several sources name the same position the last one stays, so map 1, 1 leaves the second
// source value in dst 1.
void ValueArrayScatter(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst,
                       const SInt32* map)
{
    for (UInt32 i = 0; i < srcConstant.m_ValueArray.size(); ++i)
    {
        const SInt32 j = map[i];
        if (j >= 0 && UInt32(j) < dstConstant.m_ValueArray.size())
            CopyValue(srcConstant.m_ValueArray[i], src, dstConstant.m_ValueArray[UInt32(j)], dst);
    }
}

namespace
{
// How a blend combines each value with its base: chosen once per call, so
// the loops below carry no per-value branch on it.
enum class BlendForm
{
    kAdditive,
    kPartial,
    kReplace
};

// At a weight of 1 or more a non-additive blend copies the source outright, so 1.5 acts like 1 and
// does not extrapolate. A weight of 0 is still kPartial: it keeps the base but marks the entry as
// written. Additive blends use the weight as given.
BlendForm BlendFormOf(float w, bool additive)
{
    return additive ? BlendForm::kAdditive : (w < 1.0f ? BlendForm::kPartial : BlendForm::kReplace);
}

// The loop every typed part of a blend shares: each masked value is blended
// by step(base, value, out) and marked written. Where a value is unwritten
// its base is the default, else what out holds.
template<class T, class Step>
__attribute__((always_inline)) inline void BlendMaskedValues(const BlobArray<T>& defaults, const BlobArray<T>& src,
                                                             const BlobArray<bool>& mask, BlobArray<T>& out, BlobArray<bool>& unwritten,
                                                             Step step)
{
    const UInt32 count = MinCount(mask, defaults, src, out, unwritten);
    if (count == 0)
        return;
    const bool* m = mask.begin();
    const T* d = defaults.begin();
    const T* s = src.begin();
    T* o = out.begin();
    bool* u = unwritten.begin();
    for (UInt32 i = 0; i < count; ++i)
    {
        if (!m[i])
            continue;
        // For the vector types, base is a reference that may be the very entry of out being
        // written. A step must therefore read all of base before it stores its result.
        step(u[i] ? d[i] : o[i], s[i], o[i]);
        // Cleared only for masked entries, so a value this source skips can still fall back to its
        // default in a later blend. With default 1, source 3 at weight 0.5 gives 2; a next source
        // of 4 at 0.5 then starts from 2 and gives 3.
        u[i] = false;
    }
}

template<BlendForm Form>
__attribute__((always_inline)) inline void BlendVectorPart(const BlobArray<math::float4>& defaults, const BlobArray<math::float4>& src,
                                                           const BlobArray<bool>& mask, float w, BlobArray<math::float4>& out,
                                                           BlobArray<bool>& unwritten)
{
    const __m128 weight = _mm_set1_ps(w);
    BlendMaskedValues(
        defaults, src, mask, out,
        unwritten, [&](const math::float4& baseValue, const math::float4& srcValue, math::float4& outValue) __attribute__((always_inline)) {
            // Aligned loads, so these arrays must start on a 16-byte boundary, as CreateParts
            // arranges. Positions and scales share this step: for base 2, source 6 and weight
            // 0.25, a partial blend gives 3 and an additive one 3.5.
            const __m128 value = _mm_load_ps(&srcValue.x);
            const __m128 base = _mm_load_ps(&baseValue.x);
            __m128 r;
            if constexpr (Form == BlendForm::kAdditive)
                r = _mm_add_ps(base, _mm_mul_ps(value, weight));
            else if constexpr (Form == BlendForm::kPartial)
                r = _mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(value, base), weight));
            else
                r = value;
            _mm_store_ps(&outValue.x, r);
        });
}

template<BlendForm Form>
__attribute__((always_inline)) inline void BlendQuaternionPart(const BlobArray<math::float4>& defaults, const BlobArray<math::float4>& src,
                                                               const BlobArray<bool>& mask, float w, BlobArray<math::float4>& out,
                                                               BlobArray<bool>& unwritten)
{
    // The additive form scales the source rotation by the weight and applies it on the right of
    // the base. This matches the deltas ValueArraySub produces, where a times the delta gives back
    // b.
    const math::float4 splat = Splat(w);
    const __m128 weight = _mm_set1_ps(w);
    BlendMaskedValues(
        defaults, src, mask, out,
        unwritten, [&](const math::float4& base, const math::float4& srcValue, math::float4& outValue) __attribute__((always_inline)) {
            if constexpr (Form == BlendForm::kAdditive)
                outValue = math::QuatMul(base, math::QuatWeight(srcValue, splat));
            else if constexpr (Form == BlendForm::kPartial)
            {
                // QuatNlerp's steps, inline: the dot's sign bit flips the source.
                const __m128 a = _mm_load_ps(&base.x);
                // q and -q are the same rotation, so the source is negated when it lies in the
                // opposite half. Take base (0, 0, 0, 1) and source (0, 0, 0, -1): unflipped, the
                // midpoint at weight 0.5 would be all zeros and could not be normalized. The step
                // needs the dot in all four lanes, so that every component flips together.
                __m128 b = _mm_load_ps(&srcValue.x);
                b = _mm_xor_ps(b, _mm_and_ps(math::detail::Dot4(a, b), _mm_set1_ps(-0.0f)));
                _mm_store_ps(&outValue.x, math::detail::Normalize(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), weight))));
            }
            else
                outValue = srcValue;
        });
}

template<BlendForm Form>
__attribute__((always_inline)) inline void BlendFloatPart(const BlobArray<float>& defaults, const BlobArray<float>& src,
                                                          const BlobArray<bool>& mask, float w, BlobArray<float>& out,
                                                          BlobArray<bool>& unwritten)
{
    // With base 10, source 20 and weight 0.25, the additive form gives 15, the partial one 12.5
    // and the replacing one 20.
    BlendMaskedValues(
        defaults, src, mask, out, unwritten, [&](float base, float srcValue, float& outValue) __attribute__((always_inline)) {
            if constexpr (Form == BlendForm::kAdditive)
                outValue = base + w * srcValue;
            else if constexpr (Form == BlendForm::kPartial)
                outValue = (1.0f - w) * base + w * srcValue;
            else
                outValue = srcValue;
        });
}

template<BlendForm Form>
void BlendParts(const ValueArray& defaults, const ValueArray& src, const ValueArrayMask& srcMask, float w, ValueArray& out,
                ValueArrayMask& unwritten)
{
    BlendVectorPart<Form>(defaults.m_PositionValues, src.m_PositionValues, srcMask.m_PositionValues, w, out.m_PositionValues,
                          unwritten.m_PositionValues);
    BlendVectorPart<Form>(defaults.m_ScaleValues, src.m_ScaleValues, srcMask.m_ScaleValues, w, out.m_ScaleValues, unwritten.m_ScaleValues);
    BlendQuaternionPart<Form>(defaults.m_QuaternionValues, src.m_QuaternionValues, srcMask.m_QuaternionValues, w, out.m_QuaternionValues,
                              unwritten.m_QuaternionValues);
    BlendFloatPart<Form>(defaults.m_FloatValues, src.m_FloatValues, srcMask.m_FloatValues, w, out.m_FloatValues, unwritten.m_FloatValues);
    // Integers are not interpolated, and Form plays no part: an additive blend also switches
    // between source and base. Bools and triggers are not blended at all.
    ForMasked(
        srcMask.m_IntValues,
        [&](UInt32 i) {
            const SInt32 base = unwritten.m_IntValues[i] ? defaults.m_IntValues[i] : out.m_IntValues[i];
            // The source needs more than half the weight; at exactly 0.5 the base stays. For an
            // unwritten entry that stores the default in out, so clearing the flag next is right
            // in both cases.
            out.m_IntValues[i] = w > 0.5f ? src.m_IntValues[i] : base;
            unwritten.m_IntValues[i] = false;
        },
        defaults.m_IntValues, src.m_IntValues, out.m_IntValues, unwritten.m_IntValues);
}
} // namespace

// Call once per source, in layer order, since each result is the base for the next. unwritten has
// to be set beforehand for entries of out that hold nothing yet; those start from defaults
// instead. An entry that no source masks is left unset in out with its flag still raised.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& src, const ValueArrayMask& srcMask, float w, bool additive,
                     ValueArray& out, ValueArrayMask& unwritten)
{
    switch (BlendFormOf(w, additive))
    {
    case BlendForm::kAdditive: BlendParts<BlendForm::kAdditive>(defaults, src, srcMask, w, out, unwritten); break;
    case BlendForm::kPartial: BlendParts<BlendForm::kPartial>(defaults, src, srcMask, w, out, unwritten); break;
    case BlendForm::kReplace: BlendParts<BlendForm::kReplace>(defaults, src, srcMask, w, out, unwritten); break;
    }
}

namespace
{
// The vector parts of the weighted blends, as plain loops over raw
// pointers: most layouts have few vectors or none, and a closure per part
// cost more than its loop.
__attribute__((always_inline)) inline void WeightedAddVectors(BlobArray<math::float4>& accPart, BlobArray<float>& weightPart,
                                                              BlobArray<bool>& startedPart, const BlobArray<math::float4>& srcPart,
                                                              const BlobArray<bool>& maskPart, float w, bool alignSign)
{
    if (maskPart.size() == 0)
        return;
    const UInt32 count = MinCount(maskPart, accPart, weightPart, startedPart, srcPart);
    const bool* m = maskPart.begin();
    math::float4* a = accPart.begin();
    float* wt = weightPart.begin();
    bool* st = startedPart.begin();
    const math::float4* v = srcPart.begin();
    for (UInt32 i = 0; i < count; ++i)
    {
        if (!m[i])
            continue;
        // The first contribution discards whatever the accumulator and weight held. Callers
        // therefore need to clear only the started flags before a new round, not the values.
        if (!st[i])
        {
            a[i] = math::float4(0, 0, 0, 0);
            wt[i] = 0;
            st[i] = true;
        }
        // On the first contribution the accumulator is zero, so the dot is 0 and nothing is
        // negated: the first input sets the side that later rotations are turned towards. Without
        // this, q and -q would cancel out in the sum.
        const math::float4 value = alignSign && Dot4(v[i], a[i]) < 0 ? -v[i] : v[i];
        a[i] = a[i] + value * w;
        wt[i] += w;
    }
}

__attribute__((always_inline)) inline void TopUpVectors(BlobArray<math::float4>& accPart, const BlobArray<float>& weightPart,
                                                        const BlobArray<bool>& maskPart, const BlobArray<math::float4>& defaultPart,
                                                        bool alignSign)
{
    if (maskPart.size() == 0)
        return;
    // Entries must have been accumulated already, because both the sum and its weight are read
    // here.
    const UInt32 count = MinCount(maskPart, accPart, weightPart, defaultPart);
    const bool* m = maskPart.begin();
    math::float4* a = accPart.begin();
    const float* wt = weightPart.begin();
    const math::float4* d = defaultPart.begin();
    for (UInt32 i = 0; i < count; ++i)
        if (m[i] && wt[i] < 1.0f)
        {
            // The default supplies the missing share: a summed weight of 0.75 adds 0.25 of it.
            // Sums at or above 1 are left as they are, not scaled back down.
            const math::float4 value = alignSign && Dot4(d[i], a[i]) < 0 ? -d[i] : d[i];
            a[i] = a[i] + value * (1.0f - wt[i]);
        }
}
} // namespace

// Adds one input at weight w. For a round, clear started, call this for each input, then call
// ValueArrayWeightedAddFinish. For floats and vectors, weights collects the sum of the weights;
// for integers it holds the largest weight so far. Bools are not accumulated.
void ValueArrayWeightedAdd(ValueArray& acc, ValueArrayWeight& weights, ValueArrayMask& started, const ValueArray& src,
                           const ValueArrayMask& srcMask, float w)
{
    WeightedAddVectors(acc.m_PositionValues, weights.m_PositionValues, started.m_PositionValues, src.m_PositionValues,
                       srcMask.m_PositionValues, w, false);
    WeightedAddVectors(acc.m_QuaternionValues, weights.m_QuaternionValues, started.m_QuaternionValues, src.m_QuaternionValues,
                       srcMask.m_QuaternionValues, w, true);
    WeightedAddVectors(acc.m_ScaleValues, weights.m_ScaleValues, started.m_ScaleValues, src.m_ScaleValues, srcMask.m_ScaleValues, w, false);

    {
        const UInt32 count =
            MinCount(srcMask.m_FloatValues, acc.m_FloatValues, weights.m_FloatValues, started.m_FloatValues, src.m_FloatValues);
        const bool* m = srcMask.m_FloatValues.begin();
        bool* st = started.m_FloatValues.begin();
        float* a = acc.m_FloatValues.begin();
        float* wt = weights.m_FloatValues.begin();
        const float* v = src.m_FloatValues.begin();
        // Four at a time, then the rest; unmasked entries keep what they hold.
        const __m128 weight = _mm_set1_ps(w);
        // The sixteen-wide loop needs both flag sets full, so it can add without selecting lanes
        // or clearing old contents. In a fresh round the first input finds started clear and takes
        // the four-lane loop below.
        UInt32 i = 0;
        for (; i + 16 <= count && AllSet16(m + i) && AllSet16(st + i); i += 16)
            for (UInt32 k = i; k < i + 16; k += 4)
            {
                _mm_storeu_ps(a + k, _mm_add_ps(_mm_loadu_ps(a + k), _mm_mul_ps(weight, _mm_loadu_ps(v + k))));
                _mm_storeu_ps(wt + k, _mm_add_ps(_mm_loadu_ps(wt + k), weight));
            }
        for (; i + 4 <= count; i += 4)
        {
            const __m128 on = LoadMask4(m + i);
            const __m128 was = LoadMask4(st + i);
            const __m128 values = _mm_loadu_ps(a + i);
            const __m128 summed = _mm_loadu_ps(wt + i);
            // ANDing with was turns an entry that has not started into zero, so old contents do
            // not leak into the sum. With an old 7, source 4 and weight 0.5 the result is 2; had
            // the entry been started it would be 9.
            const __m128 added = _mm_add_ps(_mm_and_ps(was, values), _mm_mul_ps(weight, _mm_loadu_ps(v + i)));
            _mm_storeu_ps(a + i, SelectLanes(on, added, values));
            _mm_storeu_ps(wt + i, SelectLanes(on, _mm_add_ps(_mm_and_ps(was, summed), weight), summed));
            // Must follow the two stores above it in meaning: was is the state before this input,
            // and only now do the masked entries count as started.
            StoreMask4(st + i, _mm_or_ps(was, on));
        }
        for (; i < count; ++i)
        {
            const bool on = m[i];
            const bool was = st[i];
            // The same steps as the four-lane loop, for the up to three entries left over.
            const float base = was ? a[i] : 0.0f;
            const float baseWeight = was ? wt[i] : 0.0f;
            a[i] = on ? base + w * v[i] : a[i];
            wt[i] = on ? baseWeight + w : wt[i];
            st[i] = was || on;
        }
    }

    // The heaviest input's integer wins.
    const UInt32 ints = MinCount(srcMask.m_IntValues, acc.m_IntValues, weights.m_IntValues, started.m_IntValues, src.m_IntValues);
    if (ints == 0)
        return;
    const bool* on = srcMask.m_IntValues.begin();
    SInt32* a = acc.m_IntValues.begin();
    float* wt = weights.m_IntValues.begin();
    bool* st = started.m_IntValues.begin();
    const SInt32* v = src.m_IntValues.begin();
    for (UInt32 i = 0; i < ints; ++i)
    {
        if (!on[i])
            continue;
        if (!st[i])
        {
            a[i] = 0;
            // Below any ordinary weight, so that even an input of weight 0 beats it and supplies
            // its integer.
            wt[i] = -1;
            st[i] = true;
        }
        // Strictly greater, so a tie keeps the earlier input: weights 0.3, 0.5, 0.5 select the
        // second.
        if (w > wt[i])
        {
            wt[i] = w;
            a[i] = v[i];
        }
    }
}

// Begins a round when acc already holds the first input's values: it scales them in place instead
// of adding them to zero. Started flags are not touched here. A following ValueArrayWeightedAdd
// must get flags that are set where mask is, otherwise it throws these values away.
void ValueArrayWeightedStart(ValueArray& acc, ValueArrayWeight& weights, const ValueArrayMask& mask, float w)
{
    using math::float4;
    auto scale = [w](auto& accPart, BlobArray<float>& weightPart, const BlobArray<bool>& maskPart) {
        const UInt32 count = MinCount(accPart, weightPart, maskPart);
        if (count == 0)
            return;
        auto* a = accPart.begin();
        float* wt = weightPart.begin();
        const bool* m = maskPart.begin();
        UInt32 i = 0;
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(a[0])>, float>)
        {
            const __m128 weight = _mm_set1_ps(w);
            for (; i + 16 <= count && AllSet16(m + i); i += 16)
                for (UInt32 k = i; k < i + 16; k += 4)
                {
                    _mm_storeu_ps(wt + k, weight);
                    _mm_storeu_ps(a + k, _mm_mul_ps(_mm_loadu_ps(a + k), weight));
                }
            for (; i + 4 <= count; i += 4)
            {
                const __m128 on = LoadMask4(m + i);
                const __m128 values = _mm_loadu_ps(a + i);
                // The AND gives masked lanes the weight w and the others 0, so old weights are
                // overwritten everywhere, while unmasked values in acc stay unscaled.
                _mm_storeu_ps(wt + i, _mm_and_ps(on, weight));
                _mm_storeu_ps(a + i, SelectLanes(on, _mm_mul_ps(values, weight), values));
            }
        }
        for (; i < count; ++i)
        {
            // Integers take part here too: w is recorded as the weight a later input has to
            // exceed.
            wt[i] = m[i] ? w : 0.0f;
            // The heaviest input's integer wins: the first one is kept as it is.
            if constexpr (!std::is_same_v<std::remove_reference_t<decltype(a[i])>, SInt32>)
                a[i] = m[i] ? a[i] * w : a[i];
        }
    };
    scale(acc.m_PositionValues, weights.m_PositionValues, mask.m_PositionValues);
    scale(acc.m_QuaternionValues, weights.m_QuaternionValues, mask.m_QuaternionValues);
    scale(acc.m_ScaleValues, weights.m_ScaleValues, mask.m_ScaleValues);
    scale(acc.m_FloatValues, weights.m_FloatValues, mask.m_FloatValues);
    scale(acc.m_IntValues, weights.m_IntValues, mask.m_IntValues);
}

// Ends a round after the last add. Null defaults skip the top-up and leave only the normalizing of
// rotations. Integers need no step here, since one input's value was picked whole.
void ValueArrayWeightedAddFinish(ValueArray& acc, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        // The top-up of rotations has to come before the normalizing at the end, which erases the
        // length that the missing weight is measured against.
        TopUpVectors(acc.m_PositionValues, weights.m_PositionValues, mask.m_PositionValues, defaults->m_PositionValues, false);
        TopUpVectors(acc.m_QuaternionValues, weights.m_QuaternionValues, mask.m_QuaternionValues, defaults->m_QuaternionValues, true);
        TopUpVectors(acc.m_ScaleValues, weights.m_ScaleValues, mask.m_ScaleValues, defaults->m_ScaleValues, false);
        const UInt32 count = MinCount(mask.m_FloatValues, acc.m_FloatValues, weights.m_FloatValues, defaults->m_FloatValues);
        const bool* m = mask.m_FloatValues.begin();
        float* a = acc.m_FloatValues.begin();
        const float* wt = weights.m_FloatValues.begin();
        const float* d = defaults->m_FloatValues.begin();
        const __m128 one = _mm_set1_ps(1.0f);
        UInt32 i = 0;
        // Where every value was written only the weights choose.
        for (; i + 16 <= count && AllSet16(m + i); i += 16)
            for (UInt32 k = i; k < i + 16; k += 4)
            {
                const __m128 values = _mm_loadu_ps(a + k);
                const __m128 summed = _mm_loadu_ps(wt + k);
                const __m128 filled = _mm_add_ps(values, _mm_mul_ps(_mm_sub_ps(one, summed), _mm_loadu_ps(d + k)));
                // Both outcomes are computed and the compare picks one per lane, so a sum of 1 or
                // more keeps the accumulated value bit for bit.
                _mm_storeu_ps(a + k, SelectLanes(_mm_cmplt_ps(summed, one), filled, values));
            }
        for (; i + 4 <= count; i += 4)
        {
            const __m128 values = _mm_loadu_ps(a + i);
            const __m128 summed = _mm_loadu_ps(wt + i);
            // Unlike in the block above, a lane must be both masked and short of full weight to
            // receive the default.
            const __m128 topUp = _mm_and_ps(LoadMask4(m + i), _mm_cmplt_ps(summed, one));
            const __m128 filled = _mm_add_ps(values, _mm_mul_ps(_mm_sub_ps(one, summed), _mm_loadu_ps(d + i)));
            _mm_storeu_ps(a + i, SelectLanes(topUp, filled, values));
        }
        for (; i < count; ++i)
            a[i] = m[i] && wt[i] < 1.0f ? a[i] + (1.0f - wt[i]) * d[i] : a[i];
    }
    // A weighted sum of unit quaternions is rarely of unit length; (0, 0, 0, 1.5) becomes (0, 0,
    // 0, 1). This also removes the effect of a weight sum other than 1.
    const UInt32 rotations = MinCount(mask.m_QuaternionValues, acc.m_QuaternionValues);
    if (rotations == 0)
        return;
    const bool* on = mask.m_QuaternionValues.begin();
    math::float4* q = acc.m_QuaternionValues.begin();
    for (UInt32 i = 0; i < rotations; ++i)
        if (on[i])
            q[i] = math::QuatNormalize(q[i]);
}

// Tells whether the mask-free Floats functions can stand in for the masked ones: the other four
// parts must have no entries at all, and every float flag must be set. Clear flags in another part
// still give false, and a mask with no entries gives true.
bool ValueArrayMaskSetsOnlyFloats(const ValueArrayMask& mask)
{
    // An OR of the sizes is zero only when each of them is.
    if ((mask.m_IntValues.size() | mask.m_PositionValues.size() | mask.m_QuaternionValues.size() | mask.m_ScaleValues.size()) != 0)
        return false;
    const UInt32 count = mask.m_FloatValues.size();
    const bool* m = mask.m_FloatValues.begin();
    // Flags are 0 or 1: their AND is 1 where every block sets its flag.
    __m128i all = _mm_set1_epi8(1);
    UInt32 i = 0;
    for (; i + 16 <= count; i += 16)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)));
    // With fewer than 16 flags the loop above does not run and all still holds its ones, so this
    // passes and the scalar loop decides.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(1))) != 0xFFFF)
        return false;
    for (; i < count; ++i)
        if (!m[i])
            return false;
    return true;
}

// The operations and their operand order are the masked loops' own, so
// that the results (NaNs included) are the same bits. Sixteen at a time,
// then four, then one.
void ValueArrayFloatsScale(ValueArray& acc, float w)
{
    // Replaces ValueArrayWeightedStart for a mask that sets every float. No weights are stored, so
    // the caller has to keep the running sum that ValueArrayFloatsTopUp asks for.
    const UInt32 count = acc.m_FloatValues.size();
    float* a = acc.m_FloatValues.begin();
    const __m128 weight = _mm_set1_ps(w);
    UInt32 i = 0;
    // Clearing the low four bits rounds down to a multiple of 16. For 37 values this loop does 32,
    // the next one 4 and the last one 1.
    for (const UInt32 blocks = count & ~15u; i < blocks; i += 16)
    {
        float* p = a + i;
        const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4), v2 = _mm_loadu_ps(p + 8), v3 = _mm_loadu_ps(p + 12);
        _mm_storeu_ps(p, _mm_mul_ps(v0, weight));
        _mm_storeu_ps(p + 4, _mm_mul_ps(v1, weight));
        _mm_storeu_ps(p + 8, _mm_mul_ps(v2, weight));
        _mm_storeu_ps(p + 12, _mm_mul_ps(v3, weight));
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(a + i, _mm_mul_ps(_mm_loadu_ps(a + i), weight));
    for (; i < count; ++i)
        a[i] = a[i] * w;
}

void ValueArrayFloatsWeightedAdd(ValueArray& acc, const ValueArray& src, float w)
{
    // No started flags are consulted, so acc must already hold a first input, normally one scaled
    // by ValueArrayFloatsScale; old contents would be summed in.
    const UInt32 count = MinCount(acc.m_FloatValues, src.m_FloatValues);
    float* a = acc.m_FloatValues.begin();
    const float* v = src.m_FloatValues.begin();
    const __m128 weight = _mm_set1_ps(w);
    UInt32 i = 0;
    for (const UInt32 blocks = count & ~15u; i < blocks; i += 16)
    {
        float* p = a + i;
        const float* q = v + i;
        const __m128 s0 = _mm_mul_ps(weight, _mm_loadu_ps(q)), s1 = _mm_mul_ps(weight, _mm_loadu_ps(q + 4));
        const __m128 s2 = _mm_mul_ps(weight, _mm_loadu_ps(q + 8)), s3 = _mm_mul_ps(weight, _mm_loadu_ps(q + 12));
        _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), s0));
        _mm_storeu_ps(p + 4, _mm_add_ps(_mm_loadu_ps(p + 4), s1));
        _mm_storeu_ps(p + 8, _mm_add_ps(_mm_loadu_ps(p + 8), s2));
        _mm_storeu_ps(p + 12, _mm_add_ps(_mm_loadu_ps(p + 12), s3));
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(a + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(weight, _mm_loadu_ps(v + i))));
    for (; i < count; ++i)
        a[i] = a[i] + w * v[i];
}

// weightSum is the total of the weights passed to the scale and add calls of this round. A sum of
// 0.75 adds 0.25 of each default, and 1 or more changes nothing.
void ValueArrayFloatsTopUp(ValueArray& acc, const ValueArray& defaults, float weightSum)
{
    // The per-value finish's acc + (1 - sum) * default, with one weight for all.
    if (weightSum < 1.0f)
        ValueArrayFloatsWeightedAdd(acc, defaults, 1.0f - weightSum);
}

// Turns b into its difference from a, in place, for masked entries: floats 2 and 5 leave 3 in b.
// Integers and bools in b stay as they are, not reduced to a difference.
void ValueArraySub(const ValueArray& a, ValueArray& b, const ValueArrayMask& mask)
{
    auto vectors = [&](const BlobArray<math::float4>& x, BlobArray<math::float4>& y, const BlobArray<bool>& m) {
        ForMasked(
            m, [&](UInt32 i) { y[i] = y[i] - x[i]; }, x, y);
    };
    vectors(a.m_PositionValues, b.m_PositionValues, mask.m_PositionValues);
    vectors(a.m_ScaleValues, b.m_ScaleValues, mask.m_ScaleValues);
    ForMasked(
        mask.m_QuaternionValues,
        [&](UInt32 i) {
            // The rotation that leads from a to b, so a times the result is b again. The conjugate
            // equals the inverse only for unit quaternions, so a's rotations must be normalized.
            b.m_QuaternionValues[i] =
                math::QuatNormalize(math::QuatMul(math::QuatConjugate(a.m_QuaternionValues[i]), b.m_QuaternionValues[i]));
        },
        a.m_QuaternionValues, b.m_QuaternionValues);
    ForMasked(
        mask.m_FloatValues, [&](UInt32 i) { b.m_FloatValues[i] -= a.m_FloatValues[i]; }, a.m_FloatValues, b.m_FloatValues);
}

// Adds w times the change from b to a onto out. With a 5, b 2, w 0.5 and out 10, out becomes 11.5.
// The weight is not clamped, and integers and bools are not changed.
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, ValueArray& out, float w, const ValueArrayMask& mask)
{
    auto vectors = [&](const BlobArray<math::float4>& x, const BlobArray<math::float4>& y, BlobArray<math::float4>& o,
                       const BlobArray<bool>& m) {
        ForMasked(
            m, [&](UInt32 i) { o[i] = o[i] + (x[i] - y[i]) * w; }, x, y, o);
    };
    vectors(a.m_PositionValues, b.m_PositionValues, out.m_PositionValues, mask.m_PositionValues);
    vectors(a.m_ScaleValues, b.m_ScaleValues, out.m_ScaleValues, mask.m_ScaleValues);
    ForMasked(
        mask.m_QuaternionValues,
        [&](UInt32 i) {
            // The same right-hand convention as ValueArraySub: delta takes b to a, is scaled by w,
            // and is then applied on the right of out. Normalizing afterwards keeps repeated
            // deltas from drifting away from unit length.
            const math::float4 delta = math::QuatMul(math::QuatConjugate(b.m_QuaternionValues[i]), a.m_QuaternionValues[i]);
            out.m_QuaternionValues[i] = math::QuatNormalize(math::QuatMul(out.m_QuaternionValues[i], math::QuatWeight(delta, Splat(w))));
        },
        a.m_QuaternionValues, b.m_QuaternionValues, out.m_QuaternionValues);
    ForMasked(
        mask.m_FloatValues, [&](UInt32 i) { out.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * w; }, a.m_FloatValues,
        b.m_FloatValues, out.m_FloatValues);
}
