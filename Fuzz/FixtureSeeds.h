#pragma once
// The seeds of the object fuzz targets: one seed for each of the three
// reads (native, in the other byte order, by name), the mode byte first,
// then the value's bytes in the byte order the read takes.
#include <cstdint>
#include <string>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

// Modes first, first + 1 and first + 2; bytesFor(read) gives the bytes for
// read 0, 1 or 2. The seeds are named prefix and the corpus's running number.
template<class BytesFor>
void WriteEveryWaySeeds(SeedCorpus& corpus, const std::string& prefix, BytesFor&& bytesFor, uint8_t first = 0)
{
    for (int read = 0; read < 3; ++read)
        corpus.WriteMode(corpus.Next(prefix), uint8_t(first + read), bytesFor(read));
}

// The value's own fixture bytes: swapped for the second read.
template<class T>
void WriteFixtureSeeds(SeedCorpus& corpus, const std::string& prefix, T& value, uint8_t first = 0)
{
    WriteEveryWaySeeds(
        corpus, prefix,
        [&](int read) {
            SerializedFixture fixture;
            MakeFixture(value, fixture, read == 1);
            return fixture.data;
        },
        first);
}
