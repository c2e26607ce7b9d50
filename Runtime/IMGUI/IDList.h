#pragma once
// The control IDs of one behaviour's or one window's GUI: what each control
// asked for, in request order, so the same requests in the next pass get the
// same IDs, and the Tab bookkeeping of the current pass. A plain value kept
// by its owner (a script behaviour creates one lazily, a window owns one);
// the GUI state fills it. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Rect.h"

struct IDList
{
    enum TabState : int
    {
        kLookingForKeyboardControl = 1,
        kPassedKeyboardControl = 2,
        kFoundNextControl = 3,
    };

    struct Entry
    {
        int hint;
        int id;
        int focusable;
        Rectf rect;
        // The cycle in which a pass last asked for this entry.
        uint32_t lastCycle;
    };

    int tabState = kLookingForKeyboardControl;
    int first = -1;
    int last = -1;
    int previous = -1;
    int next = -1;
    bool hasKeyboardControl = false;
    std::vector<Entry> entries;
    int position = 0;
    // Counts finished repaint passes; entries not asked for since the last
    // one ended are dropped when the next one ends.
    uint32_t cycle = 0;

    void ResetTabState()
    {
        tabState = kLookingForKeyboardControl;
        first = last = previous = next = -1;
        hasKeyboardControl = false;
        position = 0;
    }
};
