#pragma once
// The seeds of the object fuzz targets: one seed for each of the three
// reads (native, in the other byte order, by name), the mode byte first,
// then the value's bytes in the byte order the read takes.
#include <cstdint>
#include <string>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

// Modes first, first + 1 and first + 2; bytesFor(read) gives the bytes for
// read 0, 1 or 2. The seeds are named prefix and a running number n.
template<class BytesFor>
bool WriteEveryWaySeeds(const std::string& folder, const std::string& prefix, int& n, BytesFor&& bytesFor, uint8_t first = 0)
{
    bool ok = true;
    for (int read = 0; read < 3; ++read)
        ok &= WriteModeSeedFile(folder, prefix + std::to_string(n++), uint8_t(first + read), bytesFor(read));
    return ok;
}

// The value's own fixture bytes: swapped for the second read.
template<class T>
bool WriteFixtureSeeds(const std::string& folder, const std::string& prefix, int& n, T& value, uint8_t first = 0)
{
    return WriteEveryWaySeeds(
        folder, prefix, n,
        [&](int read) {
            SerializedFixture fixture;
            MakeFixture(value, fixture, read == 1);
            return fixture.data;
        },
        first);
}
