/*
 * Turns error codes into messages and gathers start-up error texts in one shared string.
 * AddErrorMessage makes the string or extends it, GetErrorMessages reads it, and
 * ClearErrorMessages deletes it, after which a new message starts a fresh list.
 */
#include "Platform/Windows/WinUtils.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
// Made on the first message, so a clean start allocates nothing.
VelkaStr* s_ErrorMessages = nullptr;

void FreeErrorMessages(void*)
{
    winutils::ClearErrorMessages();
}
InitAndCleanupRegistration s_ErrorMessagesCleanup(nullptr, &FreeErrorMessages);
} // namespace

namespace winutils
{
VelkaStr ErrorCodeToMsg(int code)
{
    return LocalFileSystemHandler::ErrorCodeText(code);
}

void AddErrorMessage(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    printf_console("%s\n", text);
    // Only a later message needs the separator: "a" and then "b" gives "a\r\nb".
    if (s_ErrorMessages == nullptr)
        s_ErrorMessages = VELKA_NEW(VelkaStr, kMemSTL)();
    else
        s_ErrorMessages->append("\r\n");
    s_ErrorMessages->append(text);
}

const VelkaStr& GetErrorMessages()
{
    static const VelkaStr kEmpty;
    // The reference points at the live list, so it must not be used after ClearErrorMessages.
    return s_ErrorMessages != nullptr ? *s_ErrorMessages : kEmpty;
}

void ClearErrorMessages()
{
    VELKA_DELETE(s_ErrorMessages, kMemSTL);
    // Without this the next message would be appended to freed memory.
    s_ErrorMessages = nullptr;
}
} // namespace winutils

VelkaStr GetOperationFailedMessage(int code)
{
    // The system's texts end with a line break; the C library's do not.
    VelkaStr text = winutils::ErrorCodeToMsg(code);
    // The longest prefix, with eight hex digits, takes 45 bytes with its terminator.
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "Operation has failed with error %#x: ", static_cast<unsigned>(code));
    return VelkaStr(prefix) + text + "\r\n";
}
