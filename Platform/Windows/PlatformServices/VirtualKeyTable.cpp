#include "Platform/Windows/PlatformServices/VirtualKeyTable.h"

uint32_t VirtualKeyToKeyCode[256];

namespace
{
bool g_VirtualKeyTableReady = false;

struct KeyRange
{
    uint8_t first;
    uint8_t last;
    uint32_t keyCode;
};

struct KeyEntry
{
    uint8_t virtualKey;
    uint32_t keyCode;
};

const KeyRange kRanges[] = {
    {0x30, 0x39, 48},  // digits
    {0x41, 0x5A, 97},  // letters, as lower-case ASCII
    {0x60, 0x69, 256}, // keypad 0-9
    {0x70, 0x7E, 282}, // F1-F15
};

const KeyEntry kEntries[] = {
    {0x08, 8},   {0x09, 9},   {0x0D, 13},  {0x13, 19},  {0x1B, 27},  {0x20, 32}, {0x6E, 266},
    {0x6F, 267}, {0x6A, 268}, {0x6D, 269}, {0x6B, 270},              // keypad . / * - +
    {0x26, 273}, {0x28, 274}, {0x27, 275}, {0x25, 276},              // up down right left
    {0x2D, 277}, {0x24, 278}, {0x23, 279}, {0x21, 280}, {0x22, 281}, // insert home end pgup pgdn
    {0x2E, 127},                                                     // delete
    {0x90, 300}, {0x14, 301}, {0x91, 302},                           // num caps scroll lock
    {0xA1, 303}, {0xA0, 304}, {0xA3, 305}, {0xA2, 306}, {0x11, 306}, // shifts, controls
    {0xA5, 307}, {0xA4, 308}, {0x5C, 309}, {0x5B, 310},              // alts, Windows keys
    {0x2C, 317}, {0x5D, 319},                                        // print screen, menu
    {0xBA, 59},  {0xBB, 61},  {0xBC, 44},  {0xBD, 45},  {0xBE, 46},  {0xBF, 47}, {0xC0, 96},
    {0xDF, 96},  {0xDB, 91},  {0xDC, 92},  {0xE2, 92},  {0xDD, 93},  {0xDE, 39},
};
} // namespace

void InitVirtualKeyTable()
{
    if (g_VirtualKeyTableReady)
        return;
    g_VirtualKeyTableReady = true;
    for (const KeyRange& range : kRanges)
        for (unsigned vk = range.first; vk <= range.last; ++vk)
            VirtualKeyToKeyCode[vk] = range.keyCode + (vk - range.first);
    for (const KeyEntry& entry : kEntries)
        VirtualKeyToKeyCode[entry.virtualKey] = entry.keyCode;
}
