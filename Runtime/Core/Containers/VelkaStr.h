#pragma once
// The engine string types: standard strings whose storage is labelled.
#include <string>
#include "Runtime/Core/Allocator/STLAllocator.h"

using VelkaStr = std::basic_string<char, std::char_traits<char>, stl_allocator<char, MemLabelIdentifier::kMemString, 16>>;
// Text built and dropped within one scope; backed by the temporary allocator.
using TempString = std::basic_string<char, std::char_traits<char>, stl_allocator<char, MemLabelIdentifier::kMemTempAlloc, 16>>;
