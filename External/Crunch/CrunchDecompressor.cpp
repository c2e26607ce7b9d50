/*
 * Checks the arguments of the unpack calls and forwards them through a function table held in one
 * atomic pointer. The pointer is read afresh on each forwarded call, so a context must be unpacked
 * and ended while the back end that opened it is still installed. Bad arguments give null or false
 * before the back end is reached.
 */
#include "External/Crunch/CrunchDecompressor.h"

#include <atomic>

namespace
{
CrunchUnpackContext ShippedBegin(const void*, uint32_t) { return nullptr; }
bool ShippedGetTextureInfo(const void*, uint32_t, CrunchTextureInfo*) { return false; }
bool ShippedUnpackLevel(CrunchUnpackContext, void* const*, uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool ShippedEnd(CrunchUnpackContext context) { return context == nullptr; }

const CrunchBackend kShippedBackend = {"none", &ShippedBegin, &ShippedGetTextureInfo, &ShippedUnpackLevel, &ShippedEnd};

// Never null: it starts at the shipped table, and SetCrunchBackend puts that table in place of
// null, so GetCrunchBackend can dereference it unchecked.
std::atomic<const CrunchBackend*> gBackend{&kShippedBackend};
} // namespace

const CrunchBackend& GetShippedCrunchBackend() { return kShippedBackend; }

const CrunchBackend* SetCrunchBackend(const CrunchBackend* backend) { return gBackend.exchange(backend ? backend : &kShippedBackend); }

const CrunchBackend& GetCrunchBackend() { return *gBackend.load(); }

CrunchUnpackContext CrunchUnpackBegin(const void* data, uint32_t dataSize)
{
    if (!data || dataSize == 0)
        return nullptr;
    return GetCrunchBackend().begin(data, dataSize);
}

bool CrunchGetTextureInfo(const void* data, uint32_t dataSize, CrunchTextureInfo* info)
{
    // The size stamp is compared before a back end writes into the record.
    if (!data || dataSize == 0 || !info || info->m_StructSize != sizeof(CrunchTextureInfo))
        return false;
    return GetCrunchBackend().getTextureInfo(data, dataSize, info);
}

uint32_t CrunchGetBytesPerDXTBlock(uint32_t crunchFormat) { return crunchFormat == 0 ? 8 : 16; }

bool CrunchUnpackLevel(CrunchUnpackContext context, void* const* destinations, uint32_t destinationCount, uint32_t destinationSize,
                       uint32_t rowPitch, uint32_t levelIndex)
{
    // Bounds the index to 0 to 15 only; whether the data has that level is left to the back end.
    if (!context || !destinations || levelIndex >= kCrunchMaxLevels)
        return false;
    return GetCrunchBackend().unpackLevel(context, destinations, destinationCount, destinationSize, rowPitch, levelIndex);
}

bool CrunchUnpackEnd(CrunchUnpackContext context)
{
    if (!context)
        return false;
    return GetCrunchBackend().end(context);
}
