/*
 * Keeps one parse's messages in an ordered set, which puts errors ahead of warnings and stores an
 * exact repeat once.
 */
#include "Runtime/Shaders/ShaderErrors.h"

namespace Corvex
{
// messageDetails takes no part, so two messages that differ only there count as one.
bool ShaderErrors::ShaderError::operator<(const ShaderError& o) const
{
    if (warning != o.warning)
        return !warning;
    if (file != o.file)
        return file < o.file;
    if (line != o.line)
        return line < o.line;
    if (number != o.number)
        return number < o.number;
    return message < o.message;
}

void ShaderErrors::AddShaderError(const char* message, int line, bool warning)
{
    ShaderError e;
    e.message = message ? message : "";
    e.line = line;
    e.warning = warning;
    m_Errors.insert(std::move(e));
}

bool ShaderErrors::HasErrors() const
{
    // Errors sort first.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}
} // namespace Corvex
