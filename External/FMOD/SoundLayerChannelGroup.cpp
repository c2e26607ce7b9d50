// The sound layer's ChannelGroup class.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <cstdio>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
// Dissolves the group into its parent, or into the master group when it has none. Child groups,
// channels and units all outlive it, but the handle itself is deleted and must not be used after a
// successful return.
FMOD_RESULT ChannelGroup::release()
{
    ChannelGroupI* self = Impl(this);
    SystemI* system = self->system;
    // The master group is the fallback home for channels and groups, so it cannot be released.
    if (self == system->master)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    ChannelGroupI* parent = self->parent != nullptr ? self->parent : system->master;
    for (ChannelGroupI* child : self->children)
    {
        child->parent = parent;
        parent->children.push_back(child);
    }
    if (self->parent != nullptr)
        self->parent->children.erase(std::remove(self->parent->children.begin(), self->parent->children.end(), self),
                                     self->parent->children.end());
    // Only channels placed directly in this group change hands. Those in child groups keep their
    // group, which has just been given its new parent.
    for (ChannelI* channel : system->live)
        if (channel->group == self)
            channel->group = parent;
    // Units are detached, not destroyed. Clearing attachedTo keeps them from pointing at the
    // deleted group.
    for (DSPI* dsp : self->dsps)
        dsp->attachedTo = nullptr;
    self->dsps.clear();
    self->parent = nullptr;
    // By now no channel names this group, so RehomeAll cannot place one back in the sub-mix that
    // was dropped.
    system->DropSubMix(*self);
    system->RehomeAll();
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), self), system->groups.end());
    // The parent is refreshed and not this group, since the moved channels now take their settings
    // from there.
    system->RefreshGroupTree(parent);
    delete self;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

namespace
{
// Shared path of the group setters: makes the change under the mix lock, then refreshes the tree
// from this group. The change has no way to report failure, so arguments must be checked before
// calling this, as setPitch and addGroup do.
template<typename F>
FMOD_RESULT ChangeGroup(ChannelGroup* group, F change)
{
    ChannelGroupI* self = Impl(group);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    change(*self);
    ContextScope scope(self->system->mixContext);
    self->system->RefreshGroupTree(self);
    return FMOD_OK;
}
} // namespace

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    // There is a floor but no ceiling: 2.0 is kept, where Channel::setVolume would cut it to 1.0.
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.volume = std::max(volume, 0.0f); });
}
FMOD_RESULT ChannelGroup::getVolume(float* volume) { return Put(volume, Impl(this)->volume); }
FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    // The negated test also refuses NaN.
    if (!(pitch > 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.pitch = pitch; });
}
FMOD_RESULT ChannelGroup::getPitch(float* pitch) { return Put(pitch, Impl(this)->pitch); }
FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.paused = paused; });
}
FMOD_RESULT ChannelGroup::getPaused(bool* paused) { return Put(paused, Impl(this)->paused); }
FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.mute = mute; });
}
FMOD_RESULT ChannelGroup::getMute(bool* mute) { return Put(mute, Impl(this)->mute); }

// Stops channels in nested groups too, by climbing from each channel's group through its parents
// until this group is met.
FMOD_RESULT ChannelGroup::stop()
{
    ChannelGroupI* self = Impl(this);
    SystemI* system = self->system;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    // Channels are collected first and ended afterwards, so the walk over live does not depend on
    // what EndChannel does to that list.
    std::vector<ChannelI*> stopping;
    for (ChannelI* channel : system->live)
        for (ChannelGroupI* g = channel->group; g != nullptr; g = g->parent)
            if (g == self)
            {
                stopping.push_back(channel);
                break;
            }
    for (ChannelI* channel : stopping)
        system->EndChannel(*channel);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    ChannelGroupI* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* child = Impl(group);
    // Climbs from this group to the root looking for the new child. If A holds B, then adding A to
    // B climbs from B to A and is refused. The first step also catches a group added to itself.
    for (ChannelGroupI* g = self; g != nullptr; g = g->parent)
        if (g == child)
            return FMOD_ERR_INVALID_PARAM; // would make a cycle
    return ChangeGroup(this, [&](ChannelGroupI& parent) {
        // A group has one parent at a time, so it leaves the old one first. Adding it again to the
        // same parent moves it to the end of the list without a duplicate.
        if (child->parent != nullptr)
            child->parent->children.erase(std::remove(child->parent->children.begin(), child->parent->children.end(), child),
                                          child->parent->children.end());
        child->parent = &parent;
        parent.children.push_back(child);
        // Runs once the new links are in place, because the channels are placed by the finished
        // tree.
        parent.system->RehomeAll();
    });
}
FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups) { return Put(numgroups, int(Impl(this)->children.size())); }
FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    ChannelGroupI* self = Impl(this);
    // The negative check comes before the cast to size_t, which would turn -1 into a huge number.
    if (group == nullptr || index < 0 || size_t(index) >= self->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group) { return Put(group, static_cast<ChannelGroup*>(Impl(this)->parent)); }

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    // The connection is cleared up front, so every error return leaves the caller with null.
    ChannelGroupI* self = Impl(this);
    if (connection != nullptr)
        *connection = nullptr;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* system = self->system;
    DSPI* unit = Impl(dsp);
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    // A unit sits in one group at a time, so it is taken out of its old place before it is
    // inserted here.
    if (unit->attachedTo != nullptr)
        unit->remove();
    // The sub-mix is made once, with the first unit, and used again for later ones. The master
    // group does without one.
    if (self != system->master && self->submix == nullptr)
    {
        // The group's channels move to a sub-mix of their own, where its units run.
        const FMOD_RESULT made = system->MakeSubMix(*self);
        if (made != FMOD_OK)
            return made;
        system->RehomeAll();
    }
    // Added at the head: it processes the group's block first.
    self->dsps.insert(self->dsps.begin(), unit);
    // With units A and B in place, adding C gives C, A, B.
    unit->attachedTo = self;
    // The connection is a member of the unit, so the pointer is good only as long as the unit
    // lives.
    if (connection != nullptr)
        *connection = &unit->connection;
    return FMOD_OK;
}

// The head unit is made on first request and returned again on later ones. The group owns it, so
// the pointer ends with the group, and it is not entered in dsps.
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    ChannelGroupI* self = Impl(this);
    if (self->head == nullptr)
    {
        self->head = std::make_unique<DSPI>();
        self->head->system = self->system;
    }
    return Put(dsp, static_cast<DSP*>(self->head.get()));
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    // snprintf cuts a long name and still ends it with a zero: a namelen of 8 holds at most 7
    // characters. A null buffer or a length of 0 or less writes nothing and still returns FMOD_OK.
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", Impl(this)->name.c_str());
    return FMOD_OK;
}
// Counts only channels placed directly in this group, while stop also reaches those in nested
// groups.
FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    ChannelGroupI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    int count = 0;
    for (ChannelI* channel : self->system->live)
        count += channel->group == self ? 1 : 0;
    return Put(numchannels, count);
}
FMOD_RESULT ChannelGroup::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT ChannelGroup::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }
} // namespace FMOD
