#pragma once
// The memory that moves between the transport's two threads: packet buffers
// drawn from the three message buses, the message records of a host's two
// event pools, and the single-producer single-consumer queues that carry
// records between the main thread and the network thread.
// Threads: buses and pools are used from both threads (budgets and in-use
// counts are atomic, reference counts too); each queue has one producer
// thread and one consumer thread.
// Errors: a bus or pool over its budget answers null; a full queue refuses
// the push. Nothing logs here: callers print their own texts.
#include "Runtime/Core/Threads/AtomicStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <vector>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace qorn
{
class MessageBus;

// One message of a datagram record, kept in its block's message table.
struct PackedMessage
{
    uint16_t offset = 0; // of the payload
    uint16_t length = 0;
    uint8_t channelId = 0;
    bool combined = false;
    uint8_t fragmentId = 0;
    uint8_t fragmentCount = 0;
    uint8_t fragmentIndex = 0;
};

// A bus block: this header, then the data.
struct PacketBuffer
{
    PacketBuffer() : address{} {}
    // Leaves address unset: for blocks that never carry one, so a take
    // writes only the header's first line.
    struct WithoutAddress
    {
    };
    explicit PacketBuffer(WithoutAddress) {}

    std::atomic<uint32_t> references{1};
    MessageBus* bus = nullptr;
    uint16_t capacity = 0;
    uint16_t length = 0;
    socklen_t addressLength = 0;
    sockaddr_storage address;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

inline constexpr size_t kPacketBufferHeaderSize = sizeof(PacketBuffer);

// Asks for every line the bytes touch (they need not start on a line), for
// writing: lines last written by the other thread are taken over before the
// stores that follow need them.
inline void PrefetchForWriting(const void* at, size_t bytes)
{
    if (at == nullptr || bytes == 0)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t last = (start + bytes - 1) & ~uintptr_t(63);
    for (uintptr_t line = start & ~uintptr_t(63); line <= last; line += 64)
    {
        const char* byte = reinterpret_cast<const char*>(line);
#if defined(__x86_64__)
        // The compiler's write prefetch is a read prefetch for the baseline
        // target: the line would still need taking over at the store.
        asm volatile("prefetchw %0" : : "m"(*byte));
#else
        __builtin_prefetch(byte, 1);
#endif
    }
}

// Stores that go past the writer's cache, for bytes another thread reads
// next: the lines that reader last read need not be taken over from its
// core first, which would hold up every store behind them on this one. The
// writer orders them with StreamFence before it publishes.
// Copies bytes to a 16-byte boundary in whole 16-byte pieces: the last one
// is padded with zeros, so room for bytes rounded up to 16 is written.
#if defined(__x86_64__)
// Up to 8 bytes, little-endian, the rest zero, read only where they lie and
// kept in registers: a piece gathered on the stack and read back whole
// would wait for the streaming stores ahead of it.
inline uint64_t LoadUpTo8(const uint8_t* from, size_t count)
{
    if (count >= 4)
    {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        return first | (uint64_t(last) << (8 * (count - 4)));
    }
    if (count == 0)
        return 0;
    return from[0] | (uint64_t(from[count / 2]) << (8 * (count / 2))) | (uint64_t(from[count - 1]) << (8 * (count - 1)));
}
#endif

inline void StreamCopy(uint8_t* to, const uint8_t* from, size_t bytes)
{
#if defined(__x86_64__)
    size_t at = 0;
    for (; at + 16 <= bytes; at += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    if (at < bytes)
    {
        const size_t left = bytes - at;
        long long* last = reinterpret_cast<long long*>(to + at);
        _mm_stream_si64(last, static_cast<long long>(LoadUpTo8(from + at, left < 8 ? left : 8)));
        _mm_stream_si64(last + 1, static_cast<long long>(left > 8 ? LoadUpTo8(from + at + 8, left - 8) : 0));
    }
#else
    std::memcpy(to, from, bytes);
    std::memset(to + bytes, 0, ((bytes + 15) & ~size_t(15)) - bytes);
#endif
}

inline void StreamFence()
{
#if defined(__x86_64__)
    _mm_sfence();
#else
    std::atomic_thread_fence(std::memory_order_release);
#endif
}

// Free blocks or records kept by one thread for its own takes: it refills
// from the shared recycle list in one exchange instead of one per take. The
// pools' limits count taken items only, so what a thread keeps here changes
// none of them. Handed back with GiveBack before the pool goes.
class LocalFreeList
{
public:
    LocalFreeList() = default;
    LocalFreeList(const LocalFreeList&) = delete;
    LocalFreeList& operator=(const LocalFreeList&) = delete;

    // Asks for the first bytes of the item the next take answers, for
    // writing. Items mostly come back from the other thread, their lines
    // still in its core's cache; fetched one item ahead, the take that
    // follows does not wait for them.
    void PrefetchNext(size_t bytes) const { PrefetchForWriting(m_Head, bytes); }

private:
    friend class MessageBus;
    friend class EventPool;
    friend void ReleasePacket(PacketBuffer* packet, LocalFreeList& hold);
    friend void ReleasePacketAsReturner(PacketBuffer* packet, LocalFreeList& hold);
    // Inline: one of each per message on the hot paths.
    void* Pop(AtomicStack& shared)
    {
        if (m_Head == nullptr)
            m_Head = shared.PopAll();
        AtomicNode* node = m_Head;
        if (node != nullptr)
            m_Head = node->Next();
        return node;
    }
    // Puts back a node this list's Pop answered: for lists only taken from.
    void Keep(AtomicNode* node)
    {
        node->SetNext(m_Head);
        m_Head = node;
    }
    // Keeps a released node; every kHeldNodes go back to shared at once.
    void Hold(AtomicNode* node, AtomicStack& shared)
    {
        node->SetNext(m_Head);
        m_Head = node;
        if (m_Tail == nullptr)
            m_Tail = node;
        if (++m_Held < kHeldNodes)
            return;
        shared.PushAll(m_Head, m_Tail);
        m_Head = m_Tail = nullptr;
        m_Held = 0;
    }
    void GiveBack(AtomicStack& shared);

    static constexpr uint32_t kHeldNodes = 32;
    AtomicNode* m_Head = nullptr;
    AtomicNode* m_Tail = nullptr; // of held nodes
    uint32_t m_Held = 0;
};

class MessageBus
{
public:
    // Blocks of blockSize bytes, header included, each followed by room for
    // tableEntries packed messages behind its data.
    MessageBus(const char* name, uint32_t blockSize, uint32_t budget, uint32_t tableEntries = 0);
    ~MessageBus();
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

    // A block with one reference and length 0, or null over the budget;
    // local, when given, is the calling thread's own free list.
    // Inline, as the takes below: one per message or datagram on the hot paths.
    PacketBuffer* Take(LocalFreeList* local = nullptr)
    {
        void* block = TakeBlock(local);
        if (block == nullptr)
            return nullptr;
        PacketBuffer* packet = new (block) PacketBuffer();
        packet->bus = this;
        packet->capacity = static_cast<uint16_t>(DataCapacity() > 0xFFFF ? 0xFFFF : DataCapacity());
        return packet;
    }
    // The same, its address left unset (addressLength is 0): for blocks
    // that never carry one.
    PacketBuffer* TakeWithoutAddress(LocalFreeList* local = nullptr)
    {
        void* block = TakeBlock(local);
        if (block == nullptr)
            return nullptr;
        PacketBuffer* packet = new (block) PacketBuffer(PacketBuffer::WithoutAddress{});
        packet->bus = this;
        packet->capacity = static_cast<uint16_t>(DataCapacity() > 0xFFFF ? 0xFFFF : DataCapacity());
        return packet;
    }
    // For a bus one thread alone takes from (the taker): its takes, and its
    // returns of blocks it took, count on its own line with plain stores, so
    // neither costs a locked instruction; the other threads' returns count
    // as before. The limit, the refusals and InUse stay those of Take. The
    // block comes as TakeWithoutAddress's, from the taker's own list.
    PacketBuffer* TakeAsTaker(LocalFreeList& local)
    {
        if (m_BlockSize <= kPacketBufferHeaderSize)
            return nullptr;
        const uint32_t taken = m_Taken.load(std::memory_order_relaxed);
        const uint32_t claimed = m_InUse.load(std::memory_order_relaxed) + taken;
        // Returns only grow, so a stale view errs on full.
        if (claimed - m_ReturnedSeen.load(std::memory_order_relaxed) >= m_Budget)
        {
            const uint32_t returned = m_Returned.load(std::memory_order_acquire);
            m_ReturnedSeen.store(returned, std::memory_order_relaxed);
            if (claimed - returned >= m_Budget)
                return nullptr;
        }
        void* block = local.Pop(m_Recycled);
        if (block == nullptr && (block = AllocateUnclaimed()) == nullptr)
            return nullptr;
        m_Taken.store(taken + 1, std::memory_order_relaxed);
        PacketBuffer* packet = new (block) PacketBuffer(PacketBuffer::WithoutAddress{});
        packet->bus = this;
        packet->capacity = static_cast<uint16_t>(DataCapacity() > 0xFFFF ? 0xFFFF : DataCapacity());
        return packet;
    }
    // Gives back, from the taker, a block TakeAsTaker answered that was
    // never shared; its memory waits in local for the next take.
    void UntakeAsTaker(PacketBuffer* packet, LocalFreeList& local)
    {
        packet->~PacketBuffer();
        local.Keep(reinterpret_cast<AtomicNode*>(packet));
        m_Taken.store(m_Taken.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    // Drops the taker's reference to a block TakeAsTaker answered; the last
    // gives it back as UntakeAsTaker does.
    void ReleaseAsTaker(PacketBuffer* packet, LocalFreeList& local);
    void GiveBack(LocalFreeList& local) { local.GiveBack(m_Recycled); }
    const char* Name() const { return m_Name; }
    // Bytes of data a block holds.
    uint32_t DataCapacity() const { return m_BlockSize > kPacketBufferHeaderSize ? m_BlockSize - kPacketBufferHeaderSize : 0; }
    uint32_t TableEntries() const { return m_TableEntries; }
    // The block's message table, past its data; TableEntries() long.
    PackedMessage* Table(PacketBuffer* packet) const
    {
        return reinterpret_cast<PackedMessage*>(packet->Data() + ((DataCapacity() + 7u) & ~7u));
    }
    // Both counts as they stood at one moment: the returns, read on either
    // side of the takes, did not move between.
    uint32_t InUse() const
    {
        uint32_t returned = m_Returned.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t claimed = m_InUse.load(std::memory_order_acquire) + m_Taken.load(std::memory_order_acquire);
            const uint32_t again = m_Returned.load(std::memory_order_acquire);
            if (again == returned)
                return claimed - returned;
            returned = again;
        }
    }

private:
    friend void ReleasePacket(PacketBuffer* packet);
    friend void ReleasePacket(PacketBuffer* packet, LocalFreeList& hold);
    friend void ReleasePacketAsReturner(PacketBuffer* packet, LocalFreeList& hold);
    friend class ReleaseBatch;
    void Return(PacketBuffer* packet);
    void* TakeBlock(LocalFreeList* local)
    {
        if (m_BlockSize <= kPacketBufferHeaderSize)
            return nullptr;
        // Claim a place in the budget before taking a block, so both threads
        // together never exceed it.
        const uint32_t claimed = m_InUse.fetch_add(1, std::memory_order_acq_rel) + m_Taken.load(std::memory_order_relaxed);
        if (claimed - m_ReturnedSeen.load(std::memory_order_relaxed) >= m_Budget)
        {
            const uint32_t returned = m_Returned.load(std::memory_order_acquire);
            m_ReturnedSeen.store(returned, std::memory_order_relaxed);
            if (claimed - returned >= m_Budget)
            {
                m_InUse.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
        }
        void* block = local != nullptr ? local->Pop(m_Recycled) : m_Recycled.Pop();
        return block != nullptr ? block : AllocateBlock();
    }
    // A new block, or null with its claim given back.
    void* AllocateBlock();
    // A new block's memory, or null; no claim is made.
    void* AllocateUnclaimed();
    // Returns a chain of count blocks, linked first to last.
    void ReturnChain(AtomicNode* first, AtomicNode* last, uint32_t count);

    const char* m_Name;
    uint32_t m_BlockSize;
    uint32_t m_Budget;
    uint32_t m_TableEntries;
    uint32_t m_AllocationSize;
    std::atomic<uint32_t> m_InUse{0};
    // Takes' last view of m_Returned; any thread may store an older one,
    // which only makes a take look again.
    std::atomic<uint32_t> m_ReturnedSeen{0};
    AtomicStack m_Recycled; // returned blocks, from either thread
    // Blocks given back by the one returner thread, counted apart so its
    // returns do not pull the takers' counter line to its core. Wraps;
    // m_InUse minus this is what is in use.
    alignas(64) std::atomic<uint32_t> m_Returned{0};
    // The one taker's count of TakeAsTaker; wraps, as the others.
    alignas(64) std::atomic<uint32_t> m_Taken{0};
};

// True when the caller held the last reference. A sole holder needs no
// decrement: no other thread can take a new reference to a block it does
// not hold, and the decrement that left one synchronises with this load.
inline bool DropReference(PacketBuffer* packet)
{
    return packet->references.load(std::memory_order_acquire) == 1 || packet->references.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

inline void MessageBus::ReleaseAsTaker(PacketBuffer* packet, LocalFreeList& local)
{
    if (DropReference(packet))
        UntakeAsTaker(packet, local);
}

inline void RetainPacket(PacketBuffer* packet) { packet->references.fetch_add(1, std::memory_order_relaxed); }
// Drops one reference; the last returns the block to its bus.
void ReleasePacket(PacketBuffer* packet);
// The same, the block counted free at once and its memory waiting in hold
// (a list only this thread releases into, for this block's bus only) to go
// back in a group.
void ReleasePacket(PacketBuffer* packet, LocalFreeList& hold);
// The same, counted apart: for one thread per bus only (the returner).
void ReleasePacketAsReturner(PacketBuffer* packet, LocalFreeList& hold);

// A message record: what a queue carries between the threads.
struct TransportEvent
{
    uint32_t stamp = 0;
    uint16_t connectionId = 0;
    uint8_t channelId = 0; // 255: a connection event
    bool combined = false;
    PacketBuffer* buffer = nullptr; // null: a latest-state placeholder or a connection event
    uint16_t offset = 0;            // of the payload (received) or of the header area (sent)
    uint16_t length = 0;            // of the payload
    uint8_t fragmentId = 0;
    uint8_t fragmentCount = 0;
    uint8_t fragmentIndex = 0;
    // Received: above 0, a datagram record for that many messages, table
    // entries from offset on in its block; the pool counts each of them.
    uint8_t messageCount = 0;
    uint16_t reliableId = 0;
    uint16_t written = 0;    // bytes written into a packet, header included (sent reliable)
    uint32_t generation = 0; // cancels a resend timer
};

inline constexpr uint8_t kConnectionEventChannel = 255;

class EventPool
{
public:
    EventPool(const char* name, uint32_t budget) : m_Name(name), m_Budget(budget) {}
    ~EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    // A cleared record, or null over the budget unless forced; local, when
    // given, is the calling thread's own free list.
    TransportEvent* Take(bool force = false, LocalFreeList* local = nullptr);
    void GiveBack(LocalFreeList& local) { local.GiveBack(m_Recycled); }
    // Releases the record and its buffer reference.
    void Release(TransportEvent* event);
    // The same, counted free at once; its memory waits in hold (a list only
    // this thread releases into, never takes from) to go back in a group.
    void Release(TransportEvent* event, LocalFreeList& hold);
    // The same, the record's block (when this was its last reference)
    // waiting in blockHold, a hold of the block's bus.
    void Release(TransportEvent* event, LocalFreeList& hold, LocalFreeList& blockHold);
    bool HasFree(uint32_t count) const { return InUse() + count <= m_Budget; }
    uint32_t InUse() const
    {
        // At one moment, as for the bus.
        uint32_t returned = m_Returned.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t taken = m_InUse.load(std::memory_order_acquire) + m_Taken.load(std::memory_order_acquire);
            const uint32_t again = m_Returned.load(std::memory_order_acquire);
            if (again == returned)
                return taken - returned;
            returned = again;
        }
    }
    const char* Name() const { return m_Name; }

    // For a pool one thread takes from (the taker) and at most one other
    // thread gives back to (the returner), while no thread uses Take: each
    // side counts on its own line with plain stores, so a record costs
    // neither a locked instruction. The taker re-reads the returner's count
    // only when its last view says the budget is spent, so the limit, the
    // refusals and InUse stay those of Take and Release.
    // Inline: one per message on the hot paths.
    TransportEvent* TakeAsTaker(bool force, LocalFreeList& local)
    {
        const uint32_t taken = m_Taken.load(std::memory_order_relaxed);
        const uint32_t shared = m_InUse.load(std::memory_order_relaxed);
        // The returner's count only grows, so a stale view errs on full.
        if (shared + taken - m_ReturnedSeen >= m_Budget)
        {
            m_ReturnedSeen = m_Returned.load(std::memory_order_acquire);
            if (shared + taken - m_ReturnedSeen >= m_Budget && !force)
                return nullptr;
        }
        void* memory = local.Pop(m_Recycled);
        if (memory == nullptr && (memory = Allocate()) == nullptr)
            return nullptr;
        m_Taken.store(taken + 1, std::memory_order_relaxed);
        return new (memory) TransportEvent();
    }
    // Release, from the taker's thread (or from any once the other is gone).
    void ReleaseAsTaker(TransportEvent* event);
    // Counts one more message against the budget, as TakeAsTaker would, for
    // a datagram record already taken or a record kept outside the pool;
    // false over the budget unless forced.
    bool ClaimAsTaker(bool force = false)
    {
        const uint32_t taken = m_Taken.load(std::memory_order_relaxed);
        const uint32_t shared = m_InUse.load(std::memory_order_relaxed);
        if (shared + taken - m_ReturnedSeen >= m_Budget)
        {
            m_ReturnedSeen = m_Returned.load(std::memory_order_acquire);
            if (shared + taken - m_ReturnedSeen >= m_Budget && !force)
                return false;
        }
        m_Taken.store(taken + 1, std::memory_order_relaxed);
        return true;
    }
    // Takes back count such claims, from the taker's thread.
    void UnclaimAsTaker(uint32_t count) { m_Taken.store(m_Taken.load(std::memory_order_relaxed) - count, std::memory_order_relaxed); }
    // Gives back one claimed message of a record still held, from the
    // returner's thread.
    void ReturnClaimAsReturner() { m_Returned.store(m_Returned.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Release(event, hold, blockHold), from the returner's thread, which is
    // also the only one to give blocks back to their bus as its returner.
    void ReleaseAsReturner(TransportEvent* event, LocalFreeList& hold, LocalFreeList& blockHold);

private:
    friend class ReleaseBatch;
    void ReturnChain(AtomicNode* first, AtomicNode* last, uint32_t count);
    // A new record's memory, or null.
    static void* Allocate();

    const char* m_Name;
    uint32_t m_Budget;
    std::atomic<uint32_t> m_InUse{0};
    AtomicStack m_Recycled;
    // The taker's and the returner's counts; they wrap, only their
    // difference counts.
    alignas(64) std::atomic<uint32_t> m_Taken{0};
    uint32_t m_ReturnedSeen = 0; // the taker's last view of m_Returned
    alignas(64) std::atomic<uint32_t> m_Returned{0};
};

// Gathers records (and the blocks whose last reference they held) released
// on one thread in a burst, and gives them back to their pool and bus with
// one exchange each when flushed or when the pool or bus changes, rather
// than one per item. Holders flush at the end of the burst, so the pools'
// limits see the same records and blocks as soon as the burst is over.
class ReleaseBatch
{
public:
    ReleaseBatch() = default;
    ~ReleaseBatch() { Flush(); }
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    // As pool.Release(event), deferred to the next Flush. Inline: one per
    // message sent.
    void Release(EventPool& pool, TransportEvent* event)
    {
        if (event == nullptr)
            return;
        if (event->buffer != nullptr)
            ReleaseBlock(event->buffer);
        if (&pool != m_Pool && m_Events.count > 0)
        {
            m_Pool->ReturnChain(m_Events.first, m_Events.last, m_Events.count);
            m_Events = Chain();
        }
        m_Pool = &pool;
        event->~TransportEvent();
        m_Events.Add(reinterpret_cast<AtomicNode*>(event));
    }
    void Flush();

private:
    struct Chain
    {
        AtomicNode* first = nullptr;
        AtomicNode* last = nullptr;
        uint32_t count = 0;
        void Add(AtomicNode* node)
        {
            node->SetNext(nullptr);
            if (last == nullptr)
                first = node;
            else
                last->SetNext(node);
            last = node;
            ++count;
        }
    };
    void ReleaseBlock(PacketBuffer* packet)
    {
        if (!DropReference(packet))
            return;
        MessageBus* bus = packet->bus;
        if (bus != m_Bus && m_Blocks.count > 0)
        {
            m_Bus->ReturnChain(m_Blocks.first, m_Blocks.last, m_Blocks.count);
            m_Blocks = Chain();
        }
        m_Bus = bus;
        packet->~PacketBuffer();
        m_Blocks.Add(reinterpret_cast<AtomicNode*>(packet));
    }

    EventPool* m_Pool = nullptr;
    Chain m_Events;
    MessageBus* m_Bus = nullptr;
    Chain m_Blocks;
};

// A bounded ring of records held in its slots, with one producer and one
// consumer. A record crosses between the threads on its slot's line alone:
// no line of a pooled record besides the pointer's, and nothing to give
// back once it is read. Each side keeps its last view of the other's index
// and reads the shared one only when that view says full (push) or empty
// (read), so the index lines move between the threads once per batch, not
// per item.
template<class T>
class SpscRing
{
public:
    explicit SpscRing(size_t capacity)
    {
        size_t size = 2;
        while (size < capacity + 1)
            size <<= 1;
        m_Items.resize(size);
        m_Mask = size - 1;
    }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Room for this many records.
    size_t Capacity() const { return m_Mask; }
    // A copy of the record, unseen by the consumer until the next Publish;
    // false when full.
    bool PushUnpublished(const T& item)
    {
        size_t tail, next;
        if (!NextSlot(tail, next))
            return false;
        m_Items[tail] = item;
        m_PendingTail = next;
        return true;
    }
    // The same, a 16-byte record written with a streaming store; the
    // producer calls StreamFence before the Publish that shows it.
    bool PushUnpublishedStreamed(const T& item)
    {
        static_assert(sizeof(T) == 16 && alignof(T) >= 16, "one streaming store per record");
        size_t tail, next;
        if (!NextSlot(tail, next))
            return false;
#if defined(__x86_64__)
        // Two 8-byte halves: each is read back whole from the one store
        // that made it, where a 16-byte read of the record would wait for
        // both to reach the cache.
        long long halves[2];
        std::memcpy(halves, &item, sizeof(halves));
        long long* slot = reinterpret_cast<long long*>(&m_Items[tail]);
        _mm_stream_si64(slot, halves[0]);
        _mm_stream_si64(slot + 1, halves[1]);
#else
        m_Items[tail] = item;
#endif
        m_PendingTail = next;
        return true;
    }
    void Publish()
    {
        if (m_Tail.load(std::memory_order_relaxed) != m_PendingTail)
            m_Tail.store(m_PendingTail, std::memory_order_release);
    }
    // Asks for the slot one line past the next push, for writing: the
    // consumer last read it, and its line is taken over before the push.
    void PrefetchAhead() const { PrefetchForWriting(&m_Items[(m_PendingTail + 64 / sizeof(T)) & m_Mask], sizeof(T)); }
    // The oldest published record, left in its slot until PopFront; null
    // when none.
    T* Front()
    {
        const size_t head = m_Head.load(std::memory_order_relaxed);
        if (head == m_TailSeen)
        {
            m_TailSeen = m_Tail.load(std::memory_order_acquire);
            if (head == m_TailSeen)
                return nullptr;
        }
        return &m_Items[head];
    }
    // The record ahead places behind the front, when already seen as
    // published (no shared index is read); null otherwise. Consumer only.
    const T* Ahead(size_t ahead) const
    {
        const size_t head = m_Head.load(std::memory_order_relaxed);
        return ((m_TailSeen - head) & m_Mask) > ahead ? &m_Items[(head + ahead) & m_Mask] : nullptr;
    }
    // Asks for the slot ahead places behind the front, for reading.
    void PrefetchSlot(size_t ahead) const { __builtin_prefetch(&m_Items[(m_Head.load(std::memory_order_relaxed) + ahead) & m_Mask]); }
    // Gives the front slot back to the producer; only after Front answered
    // a record.
    void PopFront() { m_Head.store((m_Head.load(std::memory_order_relaxed) + 1) & m_Mask, std::memory_order_release); }
    size_t Size() const { return (m_Tail.load(std::memory_order_acquire) - m_Head.load(std::memory_order_acquire)) & m_Mask; }

private:
    // The slot the next record goes to and the tail after it; false when
    // the ring is full. The consumer's head is read only when the last one
    // seen leaves no room.
    bool NextSlot(size_t& tail, size_t& next)
    {
        tail = m_PendingTail;
        next = (tail + 1) & m_Mask;
        if (next == m_HeadSeen)
        {
            m_HeadSeen = m_Head.load(std::memory_order_acquire);
            if (next == m_HeadSeen)
                return false;
        }
        return true;
    }
    std::vector<T> m_Items;
    size_t m_Mask = 0;
    alignas(64) std::atomic<size_t> m_Head{0};
    size_t m_TailSeen = 0; // consumer's
    alignas(64) std::atomic<size_t> m_Tail{0};
    alignas(64) size_t m_PendingTail = 0; // producer's
    size_t m_HeadSeen = 0;
};

// A bounded ring of pointers with one producer and one consumer.
template<class T>
class SpscQueue
{
public:
    explicit SpscQueue(size_t capacity) : m_Ring(capacity) {}
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    bool Push(T* item)
    {
        if (!m_Ring.PushUnpublished(item))
            return false;
        m_Ring.Publish();
        return true;
    }
    // Push, the item left unseen by the consumer until the next Publish: a
    // producer handing over a burst moves the shared index's line once for
    // all of it, not once per item, while the consumer keeps reading it.
    bool PushUnpublished(T* item) { return m_Ring.PushUnpublished(item); }
    void Publish() { m_Ring.Publish(); }
    T* Pop()
    {
        T** front = m_Ring.Front();
        if (front == nullptr)
            return nullptr;
        T* item = *front;
        m_Ring.PopFront();
        return item;
    }
    // The consumer's check, as Pop would see it.
    bool Empty() { return m_Ring.Front() == nullptr; }
    T* Peek()
    {
        T** front = m_Ring.Front();
        return front != nullptr ? *front : nullptr;
    }
    size_t Size() const { return m_Ring.Size(); }

private:
    SpscRing<T*> m_Ring;
};
} // namespace qorn
