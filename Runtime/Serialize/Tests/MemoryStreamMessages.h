#pragma once
// The error a reader logs when a memory stream ends before the data it was
// asked for, as the stream and cache tests expect it.
inline constexpr char kMemoryStreamCorrupted[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch velka again!\n[Position out of bounds!]";
