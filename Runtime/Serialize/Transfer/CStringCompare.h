#pragma once
// Orderings of C strings by content rather than by address, for the name
// tables keyed on the static strings of registered classes and fields.
#include <cstring>
#include <utility>

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        int c = strcmp(a.first, b.first);
        return c != 0 ? c < 0 : strcmp(a.second, b.second) < 0;
    }
};
