#include "Platform/Windows/PlatformServices/WinUtils.h"

#include <cstdio>

#include "Runtime/Files/LocalFileSystem.h"

namespace winutils
{
VelkaStr ErrorCodeToMsg(int code) { return LocalFileSystemHandler::ErrorCodeText(code); }
} // namespace winutils

VelkaStr GetOperationFailedMessage(int code)
{
    // The system's texts end with a line break; the C library's do not.
    VelkaStr text = winutils::ErrorCodeToMsg(code);
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "Operation has failed with error %#x: ", static_cast<unsigned>(code));
    return VelkaStr(prefix) + text + "\r\n";
}
