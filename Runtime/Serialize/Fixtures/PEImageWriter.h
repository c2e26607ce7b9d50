#pragma once
// Fixture writer for Windows module images: a minimal PE file (one ".rsrc"
// section, a 32- or 64-bit optional header) holding a version resource with
// the fixed information, an optional string table and an optional
// translation table, and a few ways to damage it for the reader's error
// paths. Tests and seed writers only.
#include <cstdint>
#include <string>
#include <vector>

struct PEVersionString
{
    std::u16string key;
    std::u16string value;
};

enum class PEImageDamage
{
    kNone,
    // The language level links back to the name directory instead of a leaf.
    kLanguageLinksToName,
    // The data entry points past the section's stored bytes.
    kDataPastSection,
    // The version block claims more bytes than its resource holds.
    kBlockLongerThanResource,
    // The file ends inside the version block.
    kTruncated,
    // No resource directory at all.
    kNoResources,
};

struct PEVersionFixture
{
    uint16_t fileVersion[4] = {1, 0, 0, 0};
    uint16_t productVersion[4] = {1, 0, 0, 0};
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0x40004; // VOS_NT_WINDOWS32
    uint32_t fileType = 2;     // VFT_DLL
    uint32_t fileSubtype = 0;
    bool pe32Plus = true;
    bool withStrings = true;
    bool withTranslation = true;
    uint16_t language = 0x0409;
    uint16_t codePage = 0x04B0;
    // The language and code page the string table is named by (defaults: the above).
    int tableLanguage = -1;
    int tableCodePage = -1;
    std::vector<PEVersionString> strings;
    PEImageDamage damage = PEImageDamage::kNone;
};

std::vector<uint8_t> WritePEImage(const PEVersionFixture& fixture);
