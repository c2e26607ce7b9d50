#pragma once
// The event record of an animation clip: a time, the script method to call
// and its arguments. Stored as "AnimationEvent" with no meta flags; the
// object argument is a reference to any object. Plain value; main thread.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

struct AnimationEvent
{
    float time = 0;
    VelkaStr functionName;
    VelkaStr data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0;
    int intParameter = 0;
    int messageOptions = 0;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(functionName);
        TRANSFER(data);
        TRANSFER(objectReferenceParameter);
        TRANSFER(floatParameter);
        TRANSFER(intParameter);
        TRANSFER(messageOptions);
    }
};
