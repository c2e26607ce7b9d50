/*
 * Carves one memory range into a chain of blocks, with the bookkeeping struct at the start and a
 * zero-size sentinel at the end. Free blocks also sit in doubly linked lists by size class, and
 * two bitmap levels find a non-empty list without scanning. An allocation takes a list head, trims
 * it and lists the remainder; a free merges with both neighbours before listing the result. Two
 * free blocks therefore never touch between calls, and several steps depend on that.
 */
#include "Runtime/Core/Allocator/TLSF.h"
#include "Runtime/Core/Allocator/AllocatorPoison.h"

#include <cstdint>

namespace tlsf
{
namespace
{
constexpr int kAlignLog2 = 4;
constexpr size_t kAlign = size_t(1) << kAlignLog2;
constexpr int kSLLog2 = 5;
constexpr int kSLCount = 1 << kSLLog2;
constexpr int kFLShift = kSLLog2 + kAlignLog2;
constexpr size_t kSmallBlock = size_t(1) << kFLShift;
constexpr int kFLCount = 32 - kFLShift + 1; // block sizes below 4 GB

constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kPrevFreeBit = 2;

// Sizes leave out this header and are multiples of 16, which frees the low bits for flags.
// prevPhys stays current even while the previous block is in use.
struct Block
{
    Block* prevPhys;
    Block* nextFree;
    Block* prevFree;
    uint32_t reserved;
    uint32_t sizeFlags;
};
static_assert(sizeof(Block) == 32, "the size word must sit right before the payload");

constexpr size_t kHeader = sizeof(Block);
constexpr size_t kMinPayload = 16;
constexpr size_t kMinBlock = kHeader + kMinPayload;
constexpr size_t kMaxPayload = (size_t(1) << 31);

inline int Msb(size_t v) { return 63 - __builtin_clzll(v); }
inline size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

inline size_t Size(const Block* b) { return b->sizeFlags & ~3u; }
inline void SetSize(Block* b, size_t s) { b->sizeFlags = static_cast<uint32_t>(s) | (b->sizeFlags & 3u); }
inline bool IsFree(const Block* b) { return (b->sizeFlags & kFreeBit) != 0; }
inline void SetFreeBit(Block* b, bool f) { b->sizeFlags = f ? (b->sizeFlags | kFreeBit) : (b->sizeFlags & ~kFreeBit); }
inline void SetPrevFreeBit(Block* b, bool f) { b->sizeFlags = f ? (b->sizeFlags | kPrevFreeBit) : (b->sizeFlags & ~kPrevFreeBit); }
inline char* Payload(Block* b) { return reinterpret_cast<char*>(b) + kHeader; }
inline Block* FromPayload(const void* p) { return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) - kHeader); }
inline Block* NextPhys(Block* b) { return reinterpret_cast<Block*>(Payload(b) + Size(b)); }

inline void UnpoisonHeader(Block* b) { VELKA_UNPOISON_MEMORY(b, kHeader); }
inline void PoisonPayload(Block* b) { VELKA_POISON_MEMORY(Payload(b), Size(b)); }
}

struct Control
{
    // Ends every free list in place of null, so linking and unlinking can write through a
    // neighbour pointer without testing it.
    Block nullBlock;
    // Bit fl is set exactly when slBitmap[fl] is nonzero; bit sl there is set exactly when
    // blocks[fl][sl] holds a block.
    uint32_t flBitmap;
    uint32_t slBitmap[kFLCount];
    Block* blocks[kFLCount][kSLCount];
    Block* first;
};

namespace
{
// Rounds down to the class a block is listed under: steps of 16 bytes below 512, then 32 steps per
// power of two. Size 1040 has top bit 10, so sl = (1040 >> 5) ^ 32 = 0 and fl = 10 - 8 = 2, the
// class for 1024 to 1055.
void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlock)
    {
        fl = 0;
        sl = static_cast<int>(size / (kSmallBlock / kSLCount));
    }
    else
    {
        int f = Msb(size);
        sl = static_cast<int>(size >> (f - kSLLog2)) ^ kSLCount;
        fl = f - (kFLShift - 1);
    }
}

// Rounds up instead, so that the head of the class found is big enough without a look at its size.
// For 1040 it adds 31, and 1071 maps to fl 2, sl 1, which starts at 1056; the class of 1040 itself
// may hold a block of only 1024.
void MappingSearch(size_t size, int& fl, int& sl)
{
    if (size >= kSmallBlock)
        size += (size_t(1) << (Msb(size) - kSLLog2)) - 1;
    MappingInsert(size, fl, sl);
}

// Tries the lists from sl upwards in this row, then the lowest list of the next non-empty row. fl
// and sl end up naming the list used, which RemoveFree needs.
Block* SearchSuitable(Control* c, int& fl, int& sl)
{
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (flMap == 0)
            return nullptr;
        fl = __builtin_ctz(flMap);
        slMap = c->slBitmap[fl];
    }
    sl = __builtin_ctz(slMap);
    return c->blocks[fl][sl];
}

void RemoveFree(Control* c, Block* b, int fl, int sl)
{
    Block* prev = b->prevFree;
    Block* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    // Only a head has a class slot to update. A bit left set over an empty list would make
    // SearchSuitable hand out nullBlock.
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->nullBlock)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (c->slBitmap[fl] == 0)
                c->flBitmap &= ~(1u << fl);
        }
    }
}

void RemoveFree(Control* c, Block* b)
{
    int fl, sl;
    MappingInsert(Size(b), fl, sl);
    RemoveFree(c, b, fl, sl);
}

void InsertFree(Control* c, Block* b)
{
    int fl, sl;
    MappingInsert(Size(b), fl, sl);
    Block* cur = c->blocks[fl][sl];
    b->nextFree = cur;
    b->prevFree = &c->nullBlock;
    cur->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

// Cuts b down to size and returns the free remainder (not yet listed), or
// null when the rest cannot hold a block.
Block* Split(Block* b, size_t size)
{
    size_t total = Size(b);
    // The remainder needs a header and 16 payload bytes: cutting 112 to 64 leaves exactly 16,
    // while 96 cut to 64 stays whole.
    if (total < size + kMinBlock)
        return nullptr;
    Block* next = NextPhys(b);
    Block* r = reinterpret_cast<Block*>(Payload(b) + size);
    UnpoisonHeader(r);
    r->sizeFlags = 0;
    SetSize(r, total - size - kHeader);
    SetFreeBit(r, true);
    r->prevPhys = b;
    next->prevPhys = r;
    SetPrevFreeBit(next, true);
    SetSize(b, size);
    SetPrevFreeBit(r, IsFree(b));
    return r;
}

Block* MergeNext(Control* c, Block* b)
{
    Block* next = NextPhys(b);
    if (!IsFree(next))
        return b;
    RemoveFree(c, next);
    SetSize(b, Size(b) + kHeader + Size(next));
    NextPhys(b)->prevPhys = b;
    return b;
}

Block* MergePrev(Control* c, Block* b)
{
    if ((b->sizeFlags & kPrevFreeBit) == 0)
        return b;
    Block* prev = b->prevPhys;
    // Unlist before the size changes, since RemoveFree derives the list from the size.
    RemoveFree(c, prev);
    SetSize(prev, Size(prev) + kHeader + Size(b));
    NextPhys(prev)->prevPhys = prev;
    return prev;
}

// Lists a free block and poisons its payload (absorbed headers included).
void Release(Control* c, Block* b)
{
    SetFreeBit(b, true);
    SetPrevFreeBit(NextPhys(b), true);
    PoisonPayload(b);
    InsertFree(c, b);
}

void MarkUsed(Block* b)
{
    SetFreeBit(b, false);
    SetPrevFreeBit(NextPhys(b), false);
    VELKA_UNPOISON_MEMORY(Payload(b), Size(b));
}

size_t AdjustSize(size_t size)
{
    size = AlignUp(size == 0 ? 1 : size, kAlign);
    return size < kMinPayload ? kMinPayload : size;
}
}

size_t MinimumPoolSize() { return AlignUp(sizeof(Control), kAlign) + kMinBlock + kHeader; }

Control* Create(void* mem, size_t bytes)
{
    uintptr_t base = reinterpret_cast<uintptr_t>(mem);
    uintptr_t end = base + bytes;
    uintptr_t poolStart = AlignUp(base + sizeof(Control), kAlign);
    if (poolStart + kMinBlock + kHeader > end)
        return nullptr;
    size_t payload = ((end - poolStart) - 2 * kHeader) & ~(kAlign - 1);
    if (payload > kMaxPayload)
        payload = kMaxPayload;

    VELKA_UNPOISON_MEMORY(mem, poolStart - base);
    Control* c = static_cast<Control*>(mem);
    c->nullBlock.prevPhys = nullptr;
    c->nullBlock.nextFree = &c->nullBlock;
    c->nullBlock.prevFree = &c->nullBlock;
    c->nullBlock.sizeFlags = 0;
    c->flBitmap = 0;
    for (int i = 0; i < kFLCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSLCount; ++j)
            c->blocks[i][j] = &c->nullBlock;
    }

    Block* first = reinterpret_cast<Block*>(poolStart);
    UnpoisonHeader(first);
    first->prevPhys = nullptr;
    first->sizeFlags = 0;
    SetSize(first, payload);
    Block* sentinel = NextPhys(first);
    UnpoisonHeader(sentinel);
    sentinel->prevPhys = first;
    sentinel->sizeFlags = 0;
    c->first = first;
    Release(c, first);
    return c;
}

void* AllocateAligned(Control* c, size_t size, size_t alignment)
{
    if (size > kMaxPayload)
        return nullptr;
    size = AdjustSize(size);
    // Covers the worst gap in front of an aligned payload, at most alignment + 32 bytes, so the
    // block found still holds size after the cut.
    size_t search = alignment <= kAlign ? size : size + alignment + kMinBlock;
    int fl, sl;
    MappingSearch(search, fl, sl);
    // Rounding up can pass the last row: a search size of 4 GB maps to fl 24, beyond both arrays.
    if (fl >= kFLCount)
        return nullptr;
    Block* b = SearchSuitable(c, fl, sl);
    if (b == nullptr)
        return nullptr;
    RemoveFree(c, b, fl, sl);

    if (alignment > kAlign)
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(Payload(b));
        uintptr_t aligned = AlignUp(p, alignment);
        // A nonzero gap must hold the new header and at least 16 bytes for b. With p = 0x1020 and
        // alignment 64, 0x1040 leaves only 32, so 0x1080 is used and b keeps 64 bytes.
        if (aligned != p && aligned - p < kMinBlock)
            aligned = AlignUp(p + kMinBlock, alignment);
        size_t gap = aligned - p;
        if (gap != 0)
        {
            Block* next = NextPhys(b);
            Block* n = reinterpret_cast<Block*>(aligned - kHeader);
            UnpoisonHeader(n);
            n->sizeFlags = 0;
            SetSize(n, Size(b) - gap);
            n->prevPhys = b;
            next->prevPhys = n;
            SetSize(b, gap - kHeader);
            Release(c, b); // its neighbour before is in use: free blocks never touch
            b = n;
        }
    }

    // The remainder needs no merge: the block taken was free, so the one after it is in use.
    if (Block* r = Split(b, size))
        Release(c, r);
    MarkUsed(b);
    return Payload(b);
}

void Free(Control* c, void* p)
{
    if (p == nullptr)
        return;
    Block* b = FromPayload(p);
    // This may return the previous block's header, so the forward merge and Release must work on
    // the returned pointer.
    b = MergePrev(c, b);
    b = MergeNext(c, b);
    Release(c, b);
}

bool ReallocateInPlace(Control* c, void* p, size_t size)
{
    if (size > kMaxPayload)
        return false;
    size = AdjustSize(size);
    Block* b = FromPayload(p);
    size_t cur = Size(b);
    if (size > cur)
    {
        Block* next = NextPhys(b);
        if (!IsFree(next) || cur + kHeader + Size(next) < size)
            return false;
        RemoveFree(c, next);
        SetSize(b, cur + kHeader + Size(next));
        NextPhys(b)->prevPhys = b;
        // The absorbed block was free, so the block after it still carries the previous-free flag;
        // left set, a later Free there would merge into memory in use.
        SetPrevFreeBit(NextPhys(b), false);
    }
    if (Block* r = Split(b, size))
    {
        // After a shrink the block behind the cut may already be free, so the remainder joins it
        // to keep free blocks from touching.
        r = MergeNext(c, r);
        Release(c, r);
    }
    VELKA_UNPOISON_MEMORY(Payload(b), Size(b));
    return true;
}

size_t BlockSize(const void* p) { return FromPayload(p)->sizeFlags & ~3u; }

bool Check(const Control* cc)
{
    Control* c = const_cast<Control*>(cc);
    size_t freeInChain = 0;
    Block* prev = nullptr;
    for (Block* b = c->first;; b = NextPhys(b))
    {
        if (b->prevPhys != prev)
            return false;
        bool prevFree = prev != nullptr && IsFree(prev);
        if (((b->sizeFlags & kPrevFreeBit) != 0) != prevFree)
            return false;
        if (Size(b) == 0)
            break;
        if (IsFree(b))
        {
            if (prevFree)
                return false; // two free neighbours were not merged
            ++freeInChain;
        }
        prev = b;
    }
    size_t freeListed = 0;
    for (int fl = 0; fl < kFLCount; ++fl)
    {
        bool flSet = (c->flBitmap & (1u << fl)) != 0;
        if (flSet != (c->slBitmap[fl] != 0))
            return false;
        for (int sl = 0; sl < kSLCount; ++sl)
        {
            bool slSet = (c->slBitmap[fl] & (1u << sl)) != 0;
            Block* head = c->blocks[fl][sl];
            if (slSet != (head != &c->nullBlock))
                return false;
            for (Block* b = head; b != &c->nullBlock; b = b->nextFree)
            {
                int f, s;
                MappingInsert(Size(b), f, s);
                if (!IsFree(b) || f != fl || s != sl)
                    return false;
                ++freeListed;
            }
        }
    }
    // Each listed block was found free and in its right class, so a differing count reveals a free
    // block missing from the lists.
    return freeListed == freeInChain;
}

void WalkPool(const Control* cc, Walker walker, void* user)
{
    Control* c = const_cast<Control*>(cc);
    // The next block is computed after the walker returns, so the walker must not free or resize
    // blocks.
    for (Block* b = c->first; Size(b) != 0; b = NextPhys(b))
        walker(Payload(b), Size(b), !IsFree(b), user);
}
}
