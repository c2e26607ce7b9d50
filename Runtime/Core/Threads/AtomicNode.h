#pragma once
// Lock-free containers' node and the 16-byte compare-and-swap they use.
// Nodes are owned by the caller; containers never allocate them.
#include <atomic>
#include <cstdint>

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* n) { __atomic_store_n(&_next, n, __ATOMIC_RELEASE); }
};

namespace atomic128
{
// A pointer and a full 64-bit tag changed as one value: a node popped and
// pushed back between another thread's read and its compare-and-swap bumps
// the tag, so that compare-and-swap fails.
struct alignas(16) TaggedPointer
{
    AtomicNode* node;
    uint64_t tag;
};
static_assert(sizeof(TaggedPointer) == 16);

inline TaggedPointer Load(const TaggedPointer* p)
{
    // Two halves; a torn pair only makes the following compare-and-swap fail.
    TaggedPointer r;
    r.tag = __atomic_load_n(&p->tag, __ATOMIC_ACQUIRE);
    r.node = __atomic_load_n(&p->node, __ATOMIC_ACQUIRE);
    return r;
}

// On failure `expected` receives the current value.
inline bool CompareExchange(TaggedPointer* p, TaggedPointer& expected, TaggedPointer desired)
{
    using u128 = unsigned __int128;
    u128 exp, des;
    __builtin_memcpy(&exp, &expected, 16);
    __builtin_memcpy(&des, &desired, 16);
    u128 prev = __sync_val_compare_and_swap(reinterpret_cast<u128*>(p), exp, des);
    if (prev == exp)
        return true;
    __builtin_memcpy(&expected, &prev, 16);
    return false;
}
}
