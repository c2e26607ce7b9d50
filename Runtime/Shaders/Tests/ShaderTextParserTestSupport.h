#pragma once
// Shared helpers of the parser tests: one parse with its dump and messages.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace ParserTest
{
struct ParseOutcome
{
    std::unique_ptr<ParsedShader> shader;
    std::string dump;     // empty when the parse failed
    std::string messages; // "line E|W text" joined by " / "
};

inline std::string JoinMessages(const Corvex::ShaderErrors& errors)
{
    std::string out;
    for (const auto& e : errors.GetErrors())
    {
        if (!out.empty())
            out += " / ";
        out += std::to_string(e.line) + (e.warning ? " W " : " E ") + e.message.c_str();
    }
    return out;
}

inline ParseOutcome Parse(const std::string& text, int renderer)
{
    Corvex::ShaderErrors errors;
    ParseOutcome o;
    o.shader.reset(ParseCorvexRecords(text.data(), text.size(), renderer, errors));
    if (o.shader)
        o.dump = DumpParsedShader(*o.shader).c_str();
    o.messages = JoinMessages(errors);
    return o;
}

// Whether `line` is one whole line of the dump.
inline bool HasLine(const std::string& dump, const std::string& line)
{
    size_t pos = 0;
    while ((pos = dump.find(line, pos)) != std::string::npos)
    {
        bool startOk = pos == 0 || dump[pos - 1] == '\n';
        bool endOk = pos + line.size() == dump.size() || dump[pos + line.size()] == '\n';
        if (startOk && endOk)
            return true;
        ++pos;
    }
    return false;
}
} // namespace ParserTest
