#pragma once
// A reference as a serialized file stores it: local file number (0 the file
// itself, n >= 1 its external reference n - 1) and local ID in that file.
#include <cstdint>

struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};
