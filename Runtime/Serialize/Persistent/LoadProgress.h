#pragma once
// The progress record a loading thread hands to the bulk loads: the share of
// the whole operation this phase covers, the objects expected and done so
// far, and callbacks run for each object read. One loading thread at a time.
#include <vector>

class Object;

struct LoadProgress
{
    using ObjectCallback = void (*)(Object* object, void* userData);
    struct Callback
    {
        ObjectCallback function;
        void* userData;
    };

    float* progressOut = nullptr;
    float weight = 1.0f;
    float totalItems = 0.0f;
    float processedItems = 0.0f;
    std::vector<Callback> callbacks;

    // One more object processed (never past the total); reports the share.
    void ItemProcessed()
    {
        processedItems = processedItems + 1.0f < totalItems ? processedItems + 1.0f : totalItems;
        if (progressOut != nullptr)
            *progressOut = totalItems == 0.0f ? 1.0f : float(double(weight) * double(processedItems) / double(totalItems));
    }
    void ObjectLoaded(Object* object)
    {
        for (const Callback& callback : callbacks)
            callback.function(object, callback.userData);
    }
};
