#pragma once
// A first-in first-out queue of instance IDs between exactly one writer
// (the loading thread) and one reader (the main thread), in a chain of
// blocks: no lock, only atomic counters. Positions only grow; a block is
// filled once, read once and freed by the reader.
// Ownership: the queue owns its blocks (kMemSerialization).
#include <atomic>
#include <cstddef>
#include <cstdint>

class ObjectIntegrationQueue
{
public:
    static constexpr size_t kBlockSize = 4096;

    ObjectIntegrationQueue();
    ~ObjectIntegrationQueue();
    ObjectIntegrationQueue(const ObjectIntegrationQueue&) = delete;
    ObjectIntegrationQueue& operator=(const ObjectIntegrationQueue&) = delete;

    // Writer.
    void Push(int instanceID);
    // Reader: Front is valid while Size is not 0.
    size_t Size() const { return m_UnreadBytes.load(std::memory_order_acquire) / sizeof(int); }
    bool Empty() const { return Size() == 0; }
    int Front();
    // The ID offset places behind the front, when there is one.
    bool Peek(size_t offset, int& instanceID) const;
    void Pop();
    // Frees every block; the queue takes pushes again afterwards. Only
    // while no writer is active.
    void FreeBlocks();
    size_t GetBlockCount() const;

private:
    struct Block
    {
        uint8_t* data;
        std::atomic<size_t> readPosition{0};
        std::atomic<size_t> writePosition{0};
        std::atomic<Block*> next{nullptr};
    };
    static Block* NewBlock();
    static void DeleteBlock(Block* block);
    // Moves past a fully read block when the writer has linked the next.
    void SkipReadBlock();

    Block* m_First; // the reader's
    Block* m_Last;  // the writer's
    std::atomic<size_t> m_UnreadBytes{0};
};
