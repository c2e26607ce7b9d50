#include "Runtime/Input/Fixtures/InputFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// The type tree describes a default-made element, so the choice cannot live
// in the element itself.
thread_local bool t_WritePositiveButton = true;

struct AxisStandIn
{
    StoredInputAxis data;
    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(data.descriptiveName, "descriptiveName");
        transfer.Transfer(data.descriptiveNegativeName, "descriptiveNegativeName");
        transfer.Transfer(data.negativeButton, "negativeButton", kSettingsFlags);
        // The same test runs for the stored axes and for the default-made element behind the type
        // tree, so the two agree on whether the field exists.
        if (t_WritePositiveButton)
            transfer.Transfer(data.positiveButton, "positiveButton", kSettingsFlags);
        transfer.Transfer(data.altNegativeButton, "altNegativeButton", kSettingsFlags);
        transfer.Transfer(data.altPositiveButton, "altPositiveButton", kSettingsFlags);
        transfer.Transfer(data.gravity, "gravity");
        transfer.Transfer(data.dead, "dead");
        transfer.Transfer(data.sensitivity, "sensitivity", kSettingsFlags);
        transfer.Transfer(data.snap, "snap");
        transfer.Transfer(data.invert, "invert");
        // The two bools before this take one byte each, so the stream is padded before the
        // four-byte type.
        transfer.Align();
        transfer.Transfer(data.type, "type", kSettingsFlags);
        transfer.Transfer(data.axis, "axis");
        transfer.Transfer(data.joyNum, "joyNum");
    }
};

class InputStandIn : public StandIn<InputStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        std::vector<AxisStandIn> axes;
        for (const StoredInputAxis& axis : data.axes)
            axes.push_back({axis});
        transfer.Transfer(axes, "m_Axes", kSettingsFlags);
    }
    StoredInputSettings data;
};
} // namespace

SerializedFileDescription MakeInputSettingsFile(const StoredInputSettings& settings, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    InputStandIn* object = MakeStandIn<InputStandIn>(13);
    object->data = settings;
    t_WritePositiveButton = settings.writePositiveButton;
    AddObjectToDescription(description, *object, 1);
    // Back to the default, so a later write on this thread does not inherit this file's choice.
    t_WritePositiveButton = true;
    DeleteObjectUnlocked(object);
    return description;
}
