#pragma once
// A crunch back end for tests and fuzzing: it unpacks a plain container of
// stored DXT levels written by WriteStoredCrunchContainer, checking every
// read against the container and every write against the destination size.
// Layout (little-endian 32-bit words): "VSCT", crunch format, width, height,
// level count, face count, then for each level, for each face, the level's
// blocks row after row.
#include <cstdint>
#include <vector>

#include "External/Crunch/CrunchDecompressor.h"

const CrunchBackend& GetStoredCrunchBackend();

// Bytes of one level of the container (whole blocks).
uint32_t StoredCrunchLevelBytes(uint32_t crunchFormat, uint32_t width, uint32_t height, uint32_t level);

// levelData[level][face] holds each level's bytes (StoredCrunchLevelBytes long).
std::vector<uint8_t> WriteStoredCrunchContainer(uint32_t crunchFormat, uint32_t width, uint32_t height,
                                                const std::vector<std::vector<std::vector<uint8_t>>>& levelData);

// Installs the stored back end for the life of the object.
class ScopedStoredCrunchBackend
{
public:
    ScopedStoredCrunchBackend() : m_Previous(SetCrunchBackend(&GetStoredCrunchBackend())) {}
    ~ScopedStoredCrunchBackend() { SetCrunchBackend(m_Previous); }
    ScopedStoredCrunchBackend(const ScopedStoredCrunchBackend&) = delete;
    ScopedStoredCrunchBackend& operator=(const ScopedStoredCrunchBackend&) = delete;

    // Contexts begun and not yet ended.
    static int OpenContexts();

private:
    const CrunchBackend* m_Previous;
};
