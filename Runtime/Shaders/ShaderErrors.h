#pragma once
// The messages of one shader parse: errors and warnings with their lines.
// Threading: one list per parse, used by the thread that parses.
// Ownership: records are held by value.
#include <set>

#include "Runtime/Core/Containers/VelkaStr.h"

namespace Corvex
{
class ShaderErrors
{
public:
    struct ShaderError
    {
        VelkaStr message;
        VelkaStr messageDetails;
        VelkaStr file;
        int number = -1;
        int line = -1;
        bool warning = false;

        // Errors first, then the second further text, the line, the number, the message.
        bool operator<(const ShaderError& o) const;
    };
    using ErrorSet = std::set<ShaderError>;

    void AddShaderError(const char* message, int line, bool warning);
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }
    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
} // namespace Corvex
