#include "Runtime/Serialize/Fixtures/PEImageWriter.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kHeadersSize = 0x200;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Append16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    Append16(out, static_cast<uint16_t>(v));
    Append16(out, static_cast<uint16_t>(v >> 16));
}

void Pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// One node of the version tree: length, value length, type, key, padding,
// value, padding, children; the length is patched in at the end.
void Node(std::vector<uint8_t>& out, const std::u16string& key, const std::vector<uint8_t>& value, uint16_t valueLength, uint16_t type,
          const std::function<void()>& children)
{
    size_t start = out.size();
    Append16(out, 0);
    Append16(out, valueLength);
    Append16(out, type);
    for (char16_t c : key)
        Append16(out, c);
    Append16(out, 0);
    Pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    if (children)
    {
        Pad4(out);
        children();
    }
    Put16(out, start, static_cast<uint16_t>(out.size() - start));
}

std::vector<uint8_t> VersionBlock(const PEVersionFixture& f)
{
    std::vector<uint8_t> fixed;
    Append32(fixed, 0xFEEF04BD);
    Append32(fixed, 0x00010000);
    Append32(fixed, uint32_t(f.fileVersion[0]) << 16 | f.fileVersion[1]);
    Append32(fixed, uint32_t(f.fileVersion[2]) << 16 | f.fileVersion[3]);
    Append32(fixed, uint32_t(f.productVersion[0]) << 16 | f.productVersion[1]);
    Append32(fixed, uint32_t(f.productVersion[2]) << 16 | f.productVersion[3]);
    Append32(fixed, 0x3F);
    Append32(fixed, f.fileFlags);
    Append32(fixed, f.fileOS);
    Append32(fixed, f.fileType);
    Append32(fixed, f.fileSubtype);
    Append32(fixed, 0);
    Append32(fixed, 0);

    std::vector<uint8_t> out;
    Node(out, u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), 0, [&] {
        if (f.withStrings)
            Node(out, u"StringFileInfo", {}, 0, 1, [&] {
                char name[32];
                snprintf(name, sizeof(name), "%04x%04x",
                         static_cast<unsigned>(static_cast<uint16_t>(f.tableLanguage >= 0 ? f.tableLanguage : f.language)),
                         static_cast<unsigned>(static_cast<uint16_t>(f.tableCodePage >= 0 ? f.tableCodePage : f.codePage)));
                std::u16string tableKey(name, name + strlen(name));
                Node(out, tableKey, {}, 0, 1, [&] {
                    for (const PEVersionString& s : f.strings)
                    {
                        Pad4(out);
                        std::vector<uint8_t> text;
                        for (char16_t c : s.value)
                            Append16(text, c);
                        Append16(text, 0);
                        Node(out, s.key, text, static_cast<uint16_t>(s.value.size() + 1), 1, nullptr);
                    }
                });
            });
        if (f.withTranslation)
        {
            Pad4(out);
            Node(out, u"VarFileInfo", {}, 0, 1, [&] {
                std::vector<uint8_t> pair;
                Append16(pair, f.language);
                Append16(pair, f.codePage);
                Node(out, u"Translation", pair, 4, 0, nullptr);
            });
        }
    });
    return out;
}
} // namespace

std::vector<uint8_t> WritePEImage(const PEVersionFixture& f)
{
    // The resource section: root, type, name and language levels, one data
    // entry, then the version block.
    std::vector<uint8_t> section(88, 0);
    Put16(section, 14, 1);  // root: one id entry
    Put32(section, 16, 16); // RT_VERSION
    Put32(section, 20, 0x80000000u | 24);
    Put16(section, 24 + 14, 1);
    Put32(section, 24 + 16, 1); // name 1
    Put32(section, 24 + 20, 0x80000000u | 48);
    Put16(section, 48 + 14, 1);
    Put32(section, 48 + 16, f.language);
    Put32(section, 48 + 20, f.damage == PEImageDamage::kLanguageLinksToName ? (0x80000000u | 24) : 72);
    std::vector<uint8_t> block = VersionBlock(f);
    uint32_t blockSize = static_cast<uint32_t>(block.size());
    if (f.damage == PEImageDamage::kBlockLongerThanResource)
        Put16(block, 0, static_cast<uint16_t>(block.size() + 64));
    Put32(section, 72, f.damage == PEImageDamage::kDataPastSection ? kSectionRva + 0x10000 : kSectionRva + 88);
    Put32(section, 76, blockSize);
    section.insert(section.end(), block.begin(), block.end());
    uint32_t virtualSize = static_cast<uint32_t>(section.size());
    while (section.size() % kFileAlignment)
        section.push_back(0);

    std::vector<uint8_t> image(kHeadersSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, 0x40);
    memcpy(image.data() + 0x40, "PE\0\0", 4);
    size_t coff = 0x44;
    Put16(image, coff, f.pe32Plus ? 0x8664 : 0x014C);
    Put16(image, coff + 2, 1);
    uint16_t optionalSize = f.pe32Plus ? 240 : 224;
    Put16(image, coff + 16, optionalSize);
    Put16(image, coff + 18, 0x2022);
    size_t optional = coff + 20;
    Put16(image, optional, f.pe32Plus ? 0x20B : 0x10B);
    Put32(image, optional + 32, 0x1000);
    Put32(image, optional + 36, kFileAlignment);
    Put32(image, optional + 56, kSectionRva + ((virtualSize + 0xFFF) & ~0xFFFu));
    Put32(image, optional + 60, kHeadersSize);
    size_t countAt = optional + (f.pe32Plus ? 108 : 92);
    size_t directories = optional + (f.pe32Plus ? 112 : 96);
    Put32(image, countAt, 16);
    if (f.damage != PEImageDamage::kNoResources)
    {
        Put32(image, directories + 2 * 8, kSectionRva);
        Put32(image, directories + 2 * 8 + 4, virtualSize);
    }
    size_t table = optional + optionalSize;
    memcpy(image.data() + table, ".rsrc", 5);
    Put32(image, table + 8, virtualSize);
    Put32(image, table + 12, kSectionRva);
    Put32(image, table + 16, static_cast<uint32_t>(section.size()));
    Put32(image, table + 20, kHeadersSize);
    Put32(image, table + 36, 0x40000040);
    image.insert(image.end(), section.begin(), section.end());
    if (f.damage == PEImageDamage::kTruncated)
        image.resize(kHeadersSize + 88 + blockSize / 2);
    return image;
}
