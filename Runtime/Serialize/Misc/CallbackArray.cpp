#include "Runtime/Serialize/Misc/CallbackArray.h"

#include "Runtime/Core/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    ErrorString("Callback registration failed. Increase kMaxCallback.");
}
