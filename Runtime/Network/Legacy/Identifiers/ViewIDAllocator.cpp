/*
 * Keeps the batch records and the list of free ID ranges behind view ID allocation. Batches become
 * ranges through AddRange, which cuts them at the largest encodable ID, and AllocateViewID uses
 * the ranges up from the front. Clear must run before other calls, as the constructor does,
 * because it sets the batch size that all conversions between batch and ID rely on.
 */
#include "Runtime/Network/Legacy/Identifiers/ViewIDAllocator.h"

#include <algorithm>

void ViewIDAllocator::Clear(uint32_t batchSize, uint32_t minimumAvailable, NetworkPlayer serverPlayer, NetworkPlayer ownPlayer)
{
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_Available.clear();
    m_PendingRequests = 0;
    // A batch size of 0 would divide by zero in every lookup.
    m_BatchSize = std::max<uint32_t>(batchSize, 1);
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
}

uint32_t ViewIDAllocator::AllocateBatch(NetworkPlayer player)
{
    // The position in the vector is the batch number, so entries must not be removed or reordered
    // outside Clear.
    m_BatchOwners.push_back(player);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

void ViewIDAllocator::AddRange(uint64_t first, uint64_t count)
{
    uint64_t limit = uint64_t{NetworkViewID::kMaxAllocatedID} + 1;
    // An empty range must not enter the list: AllocateViewID would hand out an ID from it and then
    // wrap its count below zero. Own batch 0 with a batch size of 1 gets here with count 0.
    if (first >= limit || count == 0)
        return;
    count = std::min(count, limit - first);
    m_Available.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
}

void ViewIDAllocator::AddOwnBatch(uint32_t batch)
{
    // Multiplied in 64 bits because a 32-bit product could wrap to a low ID that is in use: batch
    // 85899346 times 50 would become 4. The batch is not added to m_OwnBatches, since a filled
    // list would turn FindOwner away from the owner table.
    uint64_t first = uint64_t{batch} * m_BatchSize;
    if (batch == 0)
        AddRange(1, m_BatchSize - 1); // ID 0 is never handed out
    else
        AddRange(first, m_BatchSize);
}

void ViewIDAllocator::AddReceivedBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    AddRange(uint64_t{batch} * m_BatchSize, m_BatchSize);
}

NetworkViewID ViewIDAllocator::AllocateViewID()
{
    if (m_Available.empty())
        return NetworkViewID::GetUnassignedViewID();
    Range& range = m_Available.front();
    NetworkViewID id = NetworkViewID::AllocatedID(range.first);
    ++range.first;
    // Removing a range as soon as it is used up keeps every listed range non-empty. The ID is
    // taken beforehand because erase invalidates the reference.
    if (--range.count == 0)
        m_Available.erase(m_Available.begin());
    return id;
}

uint32_t ViewIDAllocator::BatchesToRequest() const
{
    // Pending requests count as full batches, so the same shortage is not requested twice.
    // AddReceivedBatch does not lower the pending count; the caller has to do that with
    // SetPendingRequests.
    uint64_t sum = uint64_t{m_BatchSize} * m_PendingRequests;
    for (const Range& r : m_Available)
        sum += r.count;
    if (sum >= m_MinimumAvailable)
        return 0;
    // Rounds up. The check above keeps the subtraction from wrapping: with 30 of 100 and size 50,
    // 69 / 50 + 1 is 2; with 99, 0 / 50 + 1 is 1.
    return static_cast<uint32_t>((m_MinimumAvailable - sum - 1) / m_BatchSize + 1);
}

NetworkPlayer ViewIDAllocator::FindOwner(uint32_t id, uint32_t type) const
{
    if (type == 1)
        return m_ServerPlayer;
    uint32_t batch = id / m_BatchSize;
    // An empty list selects the server's table of owners. Otherwise an ID outside the received
    // batches is credited to the server player, since a client has no record of other clients'
    // batches.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : kNoPlayer;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer : m_ServerPlayer;
}
