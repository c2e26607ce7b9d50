#pragma once
// The device's unique identifier: the SHA-1 (40 lower-case hexadecimal
// digits) of the machine's hardware serial numbers, or of a random GUID kept
// in the user's registry when the hardware gives none. The same machine and
// user give the same text across runs and programs.
//
// Threading: any thread; the cache is guarded. Errors: nothing is logged but
// a failed digest (GenerateHash logs it, and the answer is empty and not
// cached). The material is never logged: serial numbers are personal data.
#include "Runtime/Core/Containers/VelkaStr.h"

namespace systeminfo
{
// Cached once it is not empty.
VelkaStr GetDeviceUniqueIdentifier();

// The identifier for a root folder ("" is the machine's "/"; tests pass a
// fake sysfs/etc tree), never cached.
VelkaStr GetDeviceUniqueIdentifierAt(const char* root);

// The hardware material below root, in this order, each class's values
// trimmed of spaces and tabs, sorted bytewise and concatenated: the board
// serial, the product serial, the processor's (none on x86 Linux), the
// serials of the block devices, then the machine id, only when the others
// gave something. Empty when the hardware gives nothing.
VelkaStr GetDeviceIdentifierMaterial(const char* root);

// The fallback: value "DeviceId" (a braced upper-case GUID) under the
// current user's "Software\Velka", made and stored on first use. When the
// registry cannot be read or written, a random GUID made once per process
// that is neither stored nor shared with any other process.
VelkaStr GetRegistryDeviceId();
} // namespace systeminfo
