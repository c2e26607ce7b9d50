#pragma once
// The presets text of a procedural material's inputs and the line scanner
// that reads it back. The reader relies on the layout the writer produces:
// one attribute list a line, no XML parsing.
// Threading: main thread.
#include <string>
#include <string_view>
#include <vector>

// The text from position up to the next line feed; position moves past it,
// or to the end.
std::string_view GetPresetLine(std::string_view text, size_t& position);
// The comma-separated pieces of name="…" at the name's first occurrence in
// the line: 0 when no equals sign and quote follow it. Empty pieces between
// commas count, an empty last piece does not.
int GetPresetAttribute(std::vector<std::string>& pieces, std::string_view name, std::string_view line);
