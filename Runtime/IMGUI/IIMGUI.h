#pragma once
// The immediate-mode GUI module's interface (GetIIMGUI): what the scripting
// bridge asks of the GUI. The module installs it in its setup and clears it
// in its cleanup; every caller tests the accessor for null.
// Threading: main thread only.
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

class ListElement;
struct IDList;
struct MonoMethod;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // Runs one behaviour's OnGUI for the current GUI event with its control
    // IDs; true when the event ended up used.
    virtual bool DoGUI(IDList& ids, int layoutMode, int skinMode, MonoMethod* method, int instanceID) = 0;
    // Links a behaviour's GUI node at the front of the GUI manager's list;
    // the node's own unlink removes it.
    virtual void AddGUIBehaviour(ListElement& node) = 0;
    // The developer console does not exist in the player.
    virtual void ClearDeveloperConsole() = 0;
    virtual void SetDeveloperConsoleVisible(bool visible) = 0;
    virtual bool GetDeveloperConsoleVisible() = 0;
};
