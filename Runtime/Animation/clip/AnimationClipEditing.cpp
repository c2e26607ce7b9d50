/*
 * Edits a clip's curve and event lists in place, then tells the clip so that its users follow. A
 * curve request is first matched against a table of transform properties: those keep one record
 * per path holding all components, so a single component is merged in and removal takes the whole
 * record. Other properties become float curves, one record per path, attribute, class and script.
 * Curve edits end in ClipWasModified, while event edits end in MotionWasModified, which leaves the
 * muscle clip alone.
 */
#include "Runtime/Animation/clip/AnimationClipEditing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"

// A named namespace: the unity build joins this file with the others.
namespace clipediting
{
enum TransformCurveKind
{
    kNotTransform,
    kRotation,
    kPosition,
    kScale,
};

// One transform property under its two spellings. components limits the letters ComponentOf
// accepts, and removalError is a printf format whose single %s receives the attribute.
struct TransformProperty
{
    TransformCurveKind kind;
    const char* stored;
    const char* script;
    int components;
    bool rectTransform;
    const char* removalError;
};

// Position does not apply to RectTransform, so "m_LocalPosition.x" on that class matches no row
// and is kept as a float curve; on Transform it goes to the position curves.
const TransformProperty kProperties[] = {
    {kRotation, "m_LocalRotation", "localRotation", 4, true,
     "Can't remove individual animation rotation curve %s you must remove the entire animation curve with m_LocalRotation."},
    {kPosition, "m_LocalPosition", "localPosition", 3, false,
     "Can't remove individual position animation curve %s you must remove the entire animation curve with m_LocalPosition."},
    {kScale, "m_LocalScale", "localScale", 3, true,
     "Can't remove individual scale animation curve %s you must remove the entire animation curve with m_LocalScale."},
};

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

const TransformProperty* Classify(int classID, const char* attribute)
{
    const bool transform = classID == CLASS_ID(Transform);
    const bool rect = classID == CLASS_ID(RectTransform);
    for (const TransformProperty& p : kProperties)
        if ((transform || (rect && p.rectTransform)) && (StartsWith(attribute, p.stored) || StartsWith(attribute, p.script)))
            return &p;
    return nullptr;
}

// Index of the component named by the last character, or -1: "localPosition.y" gives 1,
// "localRotation.w" gives 3, but "localScale.w" gives -1 because only x, y and z are tried for
// three components.
int ComponentOf(const char* attribute, int components)
{
    const size_t length = strlen(attribute);
    if (length == 0)
        return -1;
    const char* letters = "xyzw";
    for (int i = 0; i < components; ++i)
        if (attribute[length - 1] == letters[i])
            return i;
    return -1;
}

void LogError(const std::string& text) { DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kError); }

template<class Curves, class Curve>
void SetTransformCurve(AnimationClip& clip, Curves& curves, const TransformProperty& p, const char* path, const char* attribute,
                       const AnimationCurveTpl<float>* curve)
{
    auto found = std::find_if(curves.begin(), curves.end(), [path](const auto& record) { return strcmp(record.path.c_str(), path) == 0; });
    if (curve == nullptr)
    {
        // Only the bare name, such as "localRotation", removes a curve. "localRotation.x" is
        // refused, since its keys share one record with the other components.
        if (strcmp(attribute, p.stored) != 0 && strcmp(attribute, p.script) != 0)
        {
            char text[512];
            snprintf(text, sizeof(text), p.removalError, attribute);
            LogError(text);
            return;
        }
        if (found == curves.end())
            return;
        curves.erase(found);
        clip.ClipWasModified();
        return;
    }
    if (found == curves.end())
    {
        Curve record;
        record.path = path;
        curves.push_back(record);
        // push_back may move the records, so the iterator is taken again.
        found = curves.end() - 1;
    }
    const int component = ComponentOf(attribute, p.components);
    if (component >= 0)
        MergeComponentCurve(*curve, component, found->curve);
    else
        LogError(std::string("Can't assign curve because ") + attribute + " is not a valid Transform property.");
    clip.ClipWasModified();
}
} // namespace clipediting

void SetClipCurve(AnimationClip& clip, const char* path, int classID, MonoScript* script, const char* attribute,
                  const AnimationCurveTpl<float>* curve)
{
    using namespace clipediting;
    if (!clip.IsLegacy())
    {
        LogError("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        LogError("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    if (const TransformProperty* p = Classify(classID, attribute))
    {
        if (p->kind == kRotation)
            SetTransformCurve<AnimationClip::QuaternionCurves, QuaternionCurve>(clip, clip.GetRotationCurves(), *p, path, attribute, curve);
        else
            SetTransformCurve<AnimationClip::Vector3Curves, Vector3Curve>(
                clip, p->kind == kPosition ? clip.GetPositionCurves() : clip.GetScaleCurves(), *p, path, attribute, curve);
        return;
    }
    // ID 0 stands for no script. The ID is part of the match below, so equal attributes of two
    // scripts on one path stay separate curves.
    const int scriptID = script != nullptr ? script->GetInstanceID() : 0;
    AnimationClip::FloatCurves& curves = clip.GetFloatCurves();
    auto found = std::find_if(curves.begin(), curves.end(), [&](const FloatCurve& record) {
        return record.classID == classID && strcmp(record.path.c_str(), path) == 0 && strcmp(record.attribute.c_str(), attribute) == 0 &&
               record.script.GetInstanceID() == scriptID;
    });
    if (curve == nullptr)
    {
        if (found == curves.end())
            return;
        curves.erase(found);
        clip.ClipWasModified();
        return;
    }
    if (found == curves.end())
    {
        FloatCurve record;
        record.path = path;
        record.attribute = attribute;
        record.classID = classID;
        record.script = PPtr<Object>(scriptID);
        curves.push_back(record);
        found = curves.end() - 1;
    }
    // Replaces the whole curve, where a transform component is merged.
    found->curve = *curve;
    clip.ClipWasModified();
}

void ClearClipCurves(AnimationClip& clip)
{
    clip.GetRotationCurves().clear();
    clip.GetPositionCurves().clear();
    clip.GetScaleCurves().clear();
    clip.GetFloatCurves().clear();
    clip.GetPPtrCurves().clear();
    // MotionWasModified keeps the muscle clip, so it must be dropped here or it would outlive the
    // curves just emptied.
    clip.ClearMuscleClip();
    clip.MotionWasModified();
}

void EnsureClipQuaternionContinuity(AnimationClip& clip) { clip.EnsureQuaternionContinuity(); }

void AddClipEvent(AnimationClip& clip, const AnimationEvent& event)
{
    AnimationClip::Events& events = clip.GetEvents();
    // With events at 0, 1 and 2, a new one at 1 goes to index 1, ahead of its equal.
    auto at = std::find_if(events.begin(), events.end(), [&event](const AnimationEvent& e) { return !(e.time < event.time); });
    events.insert(at, event);
    clip.MotionWasModified();
}

void SetClipEvents(AnimationClip& clip, const AnimationEvent* events, size_t count)
{
    // The array must not lie inside the clip's own list, which assign overwrites. A count of zero
    // removes all events.
    clip.GetEvents().assign(events, events + count);
    std::sort(clip.GetEvents().begin(), clip.GetEvents().end(),
              [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    clip.MotionWasModified();
}
