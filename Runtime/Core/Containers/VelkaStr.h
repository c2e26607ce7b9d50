#pragma once
// The engine string types: standard strings whose storage is labelled.
// VelkaStr lives under kMemString; TempString under kMemTempAlloc, so it must
// be freed on the thread that made it.
#include "Runtime/Core/Allocator/STLAllocator.h"
#include <string>

using VelkaStr = std::basic_string<char, std::char_traits<char>, stl_allocator<char, MemLabelIdentifier::kMemString, 16>>;
// Text built and dropped within one scope; backed by the temporary allocator.
using TempString = std::basic_string<char, std::char_traits<char>, stl_allocator<char, MemLabelIdentifier::kMemTempAlloc, 16>>;

// printf-style text into a TempString; output past 10,240 bytes is cut.
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));
