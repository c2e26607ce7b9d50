/*
 * Keeps one array of names indexed by key code and derives a reverse map from it. Code-to-name
 * lookups read the array, which is built on first use. Name-to-code lookups go through the map,
 * which InitializeKeyNames fills, CleanupKeyNames frees and StringToKey rebuilds on demand after a
 * cleanup.
 */
#include "Runtime/Input/KeyCodes.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
struct KeyNameTable
{
    std::array<std::string, kKeyCodeCount> names;

    KeyNameTable()
    {
        const char* const fixed[][2] = {{"\x08", "backspace"}, {"\x09", "tab"},    {"\x0c", "clear"}, {"\x0d", "return"},
                                        {"\x13", "pause"},     {"\x1b", "escape"}, {" ", "space"},    {"\x7f", "delete"}};
        for (const auto& entry : fixed)
            names[size_t(static_cast<unsigned char>(entry[0][0]))] = entry[1];
        // Code 37 stays unnamed, and so do 65 to 90, which fall between this loop and the next;
        // letters are therefore known by their lower-case characters only.
        for (int c = 33; c <= 64; ++c)
            if (c != 37)
                names[size_t(c)] = std::string(1, char(c));
        for (int c = 91; c <= 122; ++c)
            names[size_t(c)] = std::string(1, char(c));
        for (int n = 0; n < 96; ++n)
            names[size_t(160 + n)] = "world " + std::to_string(n);
        const char* const keypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]",
                                      "[8]", "[9]", "[.]", "[/]", "[*]", "[-]", "[+]"};
        // The blocks follow on from each other: keypad 256 to 270, navigation 271 to 281, function
        // keys 282 to 296. A name inserted into a list shifts the codes after it.
        for (size_t i = 0; i < std::size(keypad); ++i)
            names[256 + i] = keypad[i];
        const char* const navigation[] = {"enter",  "equals", "up",  "down",    "right",    "left",
                                          "insert", "home",   "end", "page up", "page down"};
        for (size_t i = 0; i < std::size(navigation); ++i)
            names[271 + i] = navigation[i];
        for (int f = 1; f <= 15; ++f)
        {
            // Appended rather than "f" + text: GCC 12 misreads that insert as overlapping.
            std::string name = "f";
            name += std::to_string(f);
            names[size_t(281 + f)] = name;
        }
        const char* const modifiers[] = {"numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
                                         "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
                                         "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
                                         "break",       "menu",      "power",       "euro",        "undo"};
        for (size_t i = 0; i < std::size(modifiers); ++i)
            names[300 + i] = modifiers[i];
        for (int b = 0; b < 7; ++b)
            names[size_t(kFirstMouseButtonKey + b)] = "mouse " + std::to_string(b);
        for (int b = 0; b < 20; ++b)
            names[size_t(kFirstAnyJoystickButtonKey + b)] = "joystick button " + std::to_string(b);
        // The last entry, joystick 11 button 19, lands on 350 + 200 + 19 = 569, the final slot of
        // the array.
        for (int j = 1; j <= 11; ++j)
            for (int b = 0; b < 20; ++b)
                names[size_t(kFirstJoystickButtonKey + 20 * (j - 1) + b)] =
                    "joystick " + std::to_string(j) + " button " + std::to_string(b);
    }
};

const KeyNameTable& Table()
{
    // Built on the first call and never changed, so the pointers KeyCodeName returns stay valid
    // while the program runs.
    static const KeyNameTable table;
    return table;
}

std::unique_ptr<std::map<std::string, int>> g_NameToKey;
} // namespace

const char* KeyCodeName(int code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return Table().names[size_t(code)].c_str();
}

VelkaStr KeyToString(int code) { return KeyCodeName(code); }

int StringToKey(const VelkaStr& name)
{
    // Unnamed codes share the empty string as their map key, so an empty name must be answered
    // before the lookup.
    if (name.empty())
        return 0;
    if (!g_NameToKey)
        InitializeKeyNames();
    auto it = g_NameToKey->find(std::string(name.data(), name.size()));
    // Code 0 has no name in the table, which leaves 0 free to mean "not found".
    return it != g_NameToKey->end() ? it->second : 0;
}

void InitializeKeyNames()
{
    auto map = std::make_unique<std::map<std::string, int>>();
    // Where codes share a name the highest one wins, because later assignments overwrite earlier
    // ones.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*map)[Table().names[size_t(code)]] = code;
    g_NameToKey = std::move(map);
}

void CleanupKeyNames() { g_NameToKey.reset(); }
