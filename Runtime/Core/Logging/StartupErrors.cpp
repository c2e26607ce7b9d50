/*
 * Gathers formatted start-up messages in one heap string, echoing each to the console before
 * appending it. The first message creates the string, readers get a reference to it, and clearing,
 * by hand or through the registered shutdown cleanup, frees it and ends those references.
 */
#include "Runtime/Core/Logging/StartupErrors.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

namespace
{
// Made on the first message, so a clean start allocates nothing.
VelkaStr* s_ErrorMessages = nullptr;

void FreeErrorMessages(void*) { ClearErrorMessages(); }
InitAndCleanupRegistration s_ErrorMessagesCleanup(ProcessStatic::StartupErrorMessages, nullptr, &FreeErrorMessages);
} // namespace

void AddErrorMessage(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    printf_console("%s\n", text);
    if (s_ErrorMessages == nullptr)
        s_ErrorMessages = VELKA_NEW(VelkaStr, kMemSTL)();
    else
        s_ErrorMessages->append("\r\n");
    s_ErrorMessages->append(text);
}

const VelkaStr& GetErrorMessages()
{
    static const VelkaStr kEmpty;
    return s_ErrorMessages != nullptr ? *s_ErrorMessages : kEmpty;
}

void ClearErrorMessages()
{
    VELKA_DELETE(s_ErrorMessages, kMemSTL);
    // Null again, so the next message allocates a new list instead of appending to freed memory.
    s_ErrorMessages = nullptr;
}
