#pragma once
// Whole-file reads and writes for tests that check what code wrote to disk.
#include <string>

// The bytes of the file at path; false (content empty) when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& content);
// The bytes of the file at path, or "<missing>" when it cannot be opened.
std::string ReadFileOrMissing(const std::string& path);
// Replaces the file's content; false when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::string& content);
