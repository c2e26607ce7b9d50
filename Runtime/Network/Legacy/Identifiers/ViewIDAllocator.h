#pragma once
// Hands out allocated view IDs in batches: the server records which player
// owns each batch, a client keeps the batches it received, and both take
// IDs from the ranges still available.
// Threads: the main thread.
// Errors: with no range left AllocateViewID answers the unassigned ID; a
// batch beyond what the view-ID encoding carries is cut, so no ID that
// cannot be sent is ever handed out.
#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"

#include <cstdint>
#include <vector>

class ViewIDAllocator
{
public:
    ViewIDAllocator() { Clear(50, 100, 0, kNoPlayer); }

    void Clear(uint32_t batchSize, uint32_t minimumAvailable, NetworkPlayer serverPlayer, NetworkPlayer ownPlayer);
    // The server gives the next batch to a player; the batch number.
    uint32_t AllocateBatch(NetworkPlayer player);
    void AddOwnBatch(uint32_t batch);
    void AddReceivedBatch(uint32_t batch);
    NetworkViewID AllocateViewID();
    uint32_t BatchesToRequest() const;
    NetworkPlayer FindOwner(uint32_t id, uint32_t type) const;

    void SetPendingRequests(uint32_t count) { m_PendingRequests = count; }
    uint32_t GetPendingRequests() const { return m_PendingRequests; }
    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    NetworkPlayer GetOwnPlayer() const { return m_OwnPlayer; }
    NetworkPlayer GetServerPlayer() const { return m_ServerPlayer; }

    struct Range
    {
        uint32_t first;
        uint32_t count;
    };
    const std::vector<Range>& GetAvailable() const { return m_Available; }

private:
    void AddRange(uint64_t first, uint64_t count);

    std::vector<NetworkPlayer> m_BatchOwners;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<Range> m_Available;
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumAvailable = 100;
    uint32_t m_PendingRequests = 0;
    NetworkPlayer m_OwnPlayer = kNoPlayer;
    NetworkPlayer m_ServerPlayer = 0;
};
