#pragma once
// Every transfer kind.
// Included by the .cpp of each serializable class (IMPLEMENT_OBJECT_SERIALIZE).
#include "Runtime/Serialize/Transfer/BlobWrite.h"
#include "Runtime/Serialize/Transfer/ProxyTransfer.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Transfer/TransferNameString.h"
