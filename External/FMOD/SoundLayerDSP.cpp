// The sound layer's DSP, DSPConnection and Reverb classes.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
// Gives the public DSP, DSPConnection and Reverb classes their behaviour by casting each object to
// its internal struct and working on that. Changes to a unit's parameters, user data or place in a
// group, and to a zone's settings, are made under the system's mix lock, because RunDSPs and
// MixReverbZones read them while rendering. Bypass, active and connection mix values are relaxed
// atomics instead, so the mix picks them up at its next piece without a lock. Getters go through
// Put, which skips a null output pointer and still returns FMOD_OK.
FMOD_RESULT DSP::release()
{
    DSPI* self = Impl(this);
    // Detaching comes first: once remove returns, no mix can reach the unit, so its release
    // callback and the delete cannot overlap a running read callback.
    remove();
    if (self->description.release != nullptr)
        self->description.release(&self->state);
    delete self;
    return FMOD_OK;
}
// The cast to the public type lets Put deduce one T from both arguments; passing a SystemI* beside
// a System** would not compile.
FMOD_RESULT DSP::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

// Works on an unattached unit too and then changes nothing. SystemI::Close clears attachedTo for
// the units still in a group, so a later call returns here before touching a deleted group.
FMOD_RESULT DSP::remove()
{
    DSPI* self = Impl(this);
    if (self->attachedTo == nullptr)
        return FMOD_OK;
    SystemI* system = self->system;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    ChannelGroupI* group = self->attachedTo;
    group->dsps.erase(std::remove(group->dsps.begin(), group->dsps.end(), self), group->dsps.end());
    self->attachedTo = nullptr;
    // The sub-mix exists to run units on the group's own block, so it goes with the last one. The
    // master has none: RenderLocked runs its units directly on the main mix.
    if (group->dsps.empty() && group != system->master)
        system->DropSubMix(*group); // its channels go back to the mix above
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutputConnection(DSPConnection** connection)
{
    return Put(connection, static_cast<DSPConnection*>(&Impl(this)->connection));
}
// Creates the dry connection on the first call and hands out the same one afterwards. The DSP owns
// it, so the pointer dies with the unit. Once it exists, RunDSPs also starts applying the mix of
// the unit's main connection, which it ignores otherwise.
FMOD_RESULT DSP::addDryPath(DSPConnection** connection)
{
    DSPI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    if (self->dry == nullptr)
    {
        self->dry = std::make_unique<DSPConnectionI>();
        self->dry->output = self;
        // A new connection starts at a mix of 1, which would add the full input at once; at 0 the
        // input stays out until setMix raises it.
        self->dry->mix.store(0.0f, std::memory_order_relaxed);
    }
    return Put(connection, static_cast<DSPConnection*>(self->dry.get()));
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    Impl(this)->bypass.store(bypass, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSP::getBypass(bool* bypass) { return Put(bypass, Impl(this)->bypass.load(std::memory_order_relaxed)); }
// RunDSPs passes over an inactive unit, so the sound goes on unprocessed. For a group's head,
// MixSubMixes reads the same flag as a switch that silences the whole sub-mix.
FMOD_RESULT DSP::setActive(bool active)
{
    Impl(this)->active.store(active, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSP::getActive(bool* active) { return Put(active, Impl(this)->active.load(std::memory_order_relaxed)); }

FMOD_RESULT DSP::setParameter(int index, float value)
{
    DSPI* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (self->description.setparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // With a declared range of 1 to 10, a value of 12 reaches the unit as 10. Units without
    // parameter descriptions get the value as given.
    if (self->description.paramdesc != nullptr) // into the unit's declared range
        value = std::clamp(value, self->description.paramdesc[index].min, self->description.paramdesc[index].max);
    // Keeps the unit's state from changing in the middle of its read callback on the mixer thread.
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    return self->description.setparameter(&self->state, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSPI* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (self->description.getparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // The unit writes its text here rather than into the caller's buffer, whose length it is not
    // told. A unit that writes nothing yields an empty string.
    char text[32] = {};
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    const FMOD_RESULT result = self->description.getparameter(&self->state, index, value, text);
    // Cuts the text to fit, terminator included: "12.50" with a length of 4 becomes "12.".
    if (valuestr != nullptr && valuestrlen > 0)
        snprintf(valuestr, size_t(valuestrlen), "%s", text);
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* numparams) { return Put(numparams, Impl(this)->description.numparameters); }
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPI* self = Impl(this);
    if (name != nullptr)
    {
        // Copies the whole array, so the caller's buffer must be at least as large as the
        // description's name field. The last byte is then forced to zero in case the name fills
        // it.
        std::memcpy(name, self->description.name, sizeof(self->description.name));
        name[sizeof(self->description.name) - 1] = '\0';
    }
    Put(version, self->description.version);
    Put(channels, self->description.channels);
    Put(configwidth, 0);
    return Put(configheight, 0);
}
FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type) { return Put(type, Impl(this)->type); }
FMOD_RESULT DSP::setUserData(void* userdata)
{
    DSPI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex); // the mix reads it for each block
    self->userData = userdata;
    // RunDSPs refreshes plugindata before each read, but callbacks made outside the mix, such as
    // setparameter, need the new value right away.
    self->state.plugindata = userdata;
    return FMOD_OK;
}
FMOD_RESULT DSP::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

// ---- DSPConnection, Reverb ----

namespace
{
// The mix lock of a zone's system, when it is still part of a running mix.
class ReverbLock
{
public:
    // After SystemI::Close a zone's system is null; the lock then does nothing and the zone can
    // still be changed as a plain record.
    explicit ReverbLock(ReverbI& zone) : m_Mutex(zone.system != nullptr ? &zone.system->mixMutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->lock();
    }
    ~ReverbLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->unlock();
    }
    // A copy would unlock the mutex a second time.
    ReverbLock(const ReverbLock&) = delete;
    ReverbLock& operator=(const ReverbLock&) = delete;

private:
    std::recursive_mutex* m_Mutex;
};
} // namespace

FMOD_RESULT DSPConnection::getInput(DSP** input) { return Put(input, static_cast<DSP*>(static_cast<DSPConnectionI*>(this)->input)); }
FMOD_RESULT DSPConnection::getOutput(DSP** output) { return Put(output, static_cast<DSP*>(static_cast<DSPConnectionI*>(this)->output)); }
// The value is stored as given, without a range check. In RunDSPs it matters once the unit has a
// dry path.
FMOD_RESULT DSPConnection::setMix(float volume)
{
    static_cast<DSPConnectionI*>(this)->mix.store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSPConnection::getMix(float* volume)
{
    return Put(volume, static_cast<DSPConnectionI*>(this)->mix.load(std::memory_order_relaxed));
}

FMOD_RESULT Reverb::release()
{
    ReverbI* self = static_cast<ReverbI*>(this);
    // A zone left over from a closed system is in no list and has no mutex to take, so it is just
    // deleted.
    if (self->system != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
        std::vector<ReverbI*>& list = self->system->reverbs;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }
    delete self;
    return FMOD_OK;
}
FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    // A null position keeps the old one, while both distances are replaced in any case.
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}
FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    Put(position, self->position);
    Put(mindistance, self->minDistance);
    return Put(maxdistance, self->maxDistance);
}
FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    self->properties = *properties;
    // Passes the new values on to the reverberator, which does not read the properties itself. The
    // lock must cover this too, as the mix may be processing through it.
    self->Configure();
    return FMOD_OK;
}
FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties) { return Put(properties, static_cast<ReverbI*>(this)->properties); }
// An inactive zone stays in the system's list and keeps running at weight 0, so its tail is not
// cut inside the reverberator.
FMOD_RESULT Reverb::setActive(bool active)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    self->active = active;
    return FMOD_OK;
}
FMOD_RESULT Reverb::getActive(bool* active) { return Put(active, static_cast<ReverbI*>(this)->active); }
} // namespace FMOD
