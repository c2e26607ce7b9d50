#pragma once
// The package format this layer reads, and the linked-data block its linker
// writes and its engine handles accept.
// Real: both formats are read with every count and length checked against
// the bytes left before anything is allocated; a reader given bad bytes
// fails with a message naming the first fault.
// Fake: these are formats of our own. Packages made by the authoring tool
// are not read: their bytes fail the magic check.
// Threading: pure functions, any thread. Ownership: results are values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Package: magic, version, graphs. Every integer little-endian.
inline constexpr uint32_t kSubstancePackageMagic = 0x50425356u; // "VSBP"
inline constexpr uint32_t kSubstancePackageVersion = 1;
// Linked data: magic, version, inputs, outputs.
inline constexpr uint32_t kSubstanceLinkedMagic = 0x4b4c5356u; // "VSLK"
inline constexpr uint32_t kSubstanceLinkedVersion = 1;

// Bounds a reader enforces, so that bad bytes never allocate without bound.
inline constexpr uint32_t kSubstanceMaxGraphs = 256;
inline constexpr uint32_t kSubstanceMaxEntries = 1024; // inputs or outputs per graph or block
inline constexpr uint32_t kSubstanceMaxNameLength = 1024;
inline constexpr uint32_t kSubstanceMaxOutputSize = 4096;

// Input types, as set-input takes them.
enum SubstanceInputType : uint32_t
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10,
};
bool IsSubstanceInputType(uint32_t type);
// Scalars of a value input (1..4), 0 for an image input.
int SubstanceInputComponentCount(uint32_t type);

struct SubstancePackageInput
{
    uint32_t uid = 0;
    uint32_t type = 0;
    std::string name;
};

struct SubstancePackageOutput
{
    uint32_t uid = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool hasPixels = false;
    std::vector<uint8_t> pixels; // width x height RGBA32 rows, top row first, when hasPixels
};

struct SubstancePackageGraph
{
    std::string prototypeName;
    std::vector<SubstancePackageInput> inputs;
    std::vector<SubstancePackageOutput> outputs;
};

struct SubstancePackage
{
    std::vector<SubstancePackageGraph> graphs;
};

// False (with the reason in error, when given) for anything but a whole,
// consistent package: unknown magic or version, counts or sizes out of
// bounds, unknown input types, UID 0 or a UID used twice in one graph,
// truncated or trailing bytes.
bool ReadSubstancePackage(const void* data, size_t size, SubstancePackage& package, std::string* error = nullptr);

// One output of a linked block: its pixels already re-arranged to the
// output's channel order, encoded on demand into its pixel format.
struct SubstanceLinkedOutput
{
    uint32_t uid = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t mipmaps = 0; // levels as the linker was asked: 0 = full chain
    bool hasPixels = false;
    std::vector<uint8_t> pixels; // width x height x 4, when hasPixels
};

struct SubstanceLinkedData
{
    std::vector<SubstancePackageInput> inputs;
    std::vector<SubstanceLinkedOutput> outputs;
};

std::vector<uint8_t> WriteSubstanceLinkedData(const SubstanceLinkedData& linked);
bool ReadSubstanceLinkedData(const void* data, size_t size, SubstanceLinkedData& linked, std::string* error = nullptr);
