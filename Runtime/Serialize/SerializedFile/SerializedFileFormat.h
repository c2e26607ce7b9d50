#pragma once
// On-disk records of serialized files shared by the reader and the fixture
// writer: the 20-byte header, the version thresholds of the metadata fields
// and the accepted build targets. Plain data; any thread.
#include <cstddef>
#include <cstdint>

// Always big-endian on disk, whatever the file's own byte order.
struct SerializedFileHeader
{
    uint32_t metadataSize;
    uint32_t fileSize;
    uint32_t version;
    uint32_t dataOffset; // versions 9 and later
    uint8_t endianess;   // versions 9 and later: 0 little, 1 big
    uint8_t reserved[3];
};
static_assert(sizeof(SerializedFileHeader) == 20);
static_assert(offsetof(SerializedFileHeader, metadataSize) == 0);
static_assert(offsetof(SerializedFileHeader, fileSize) == 4);
static_assert(offsetof(SerializedFileHeader, version) == 8);
static_assert(offsetof(SerializedFileHeader, dataOffset) == 12);
static_assert(offsetof(SerializedFileHeader, endianess) == 16);

inline constexpr uint32_t kSerializedFileHeaderSize = 20;

// Format versions at which the metadata changes.
enum SerializedFileVersion : uint32_t
{
    kSerializedFileUnsupportedVersion = 1,
    kSerializedFileExternalGUIDs = 5,     // externals with GUID and type; user information
    kSerializedFileExternalAssetPath = 6, // a dropped string before each external
    kSerializedFileEngineVersion = 7,     // engine version string; 4 skipped bytes (up to 13)
    kSerializedFileTargetPlatform = 8,
    kSerializedFileHeaderMetadata = 9,   // metadata after the header, data offset and byte order
    kSerializedFileScriptTypeIndex = 11, // per-object script type index and the script types
    kSerializedFileTypeHashes = 13,      // type-tree flag, script IDs and hashes per type
    kSerializedFile64BitLocalIDs = 14,   // aligned 64-bit local IDs
    kSerializedFileStrippedFlag = 15,
    kSerializedFileCurrentVersion = 15,
};

inline constexpr int32_t kAcceptedBuildTargets[] = {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27};

inline bool IsAcceptedBuildTarget(int32_t platform)
{
    for (int32_t accepted : kAcceptedBuildTargets)
        if (accepted == platform)
            return true;
    return false;
}

inline constexpr const char* kExpectedEngineVersion = "5.2.4f1";
