#pragma once
// Transform tests: game objects with a transform and a recording component
// (the mesh filter class, 33) that journals the four transform messages and
// the two rect messages as "msg <game object> <what> [mask]".
#include <cstdio>

#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

#include "TestSupport/LogCapture.h"

class TransformTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kTransformChanged, &Changed, kMessageDataInt);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kTransformParentChanged, &ParentChanged, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kBeforeTransformParentChanged, &BeforeParentChanged, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kTransformChildrenChanged, &ChildrenChanged, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kOnRectTransformDimensionsChange, &Dimensions, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kOnRectTransformRemoved, &Removed, 0);
        // A listener that hears of parent changes only, not kTransformChanged.
        GameObject::RegisterMessageHandler(CLASS_ID(BoxCollider), kTransformParentChanged, &ParentChanged, 0);
    }

    static std::string Owner(Object* receiver) { return LabelOf(static_cast<Component*>(receiver)->GetGameObject()); }
    static void Note(Object* receiver, const std::string& what) { g_Journal.push_back("msg " + Owner(receiver) + " " + what); }
    static void Changed(Object* r, int, MessageData& data)
    {
        char mask[16];
        snprintf(mask, sizeof(mask), "%#x", unsigned(data.GetInt()));
        Note(r, std::string("changed ") + mask);
        if (onChanged)
            onChanged(r, data.GetInt());
    }
    static void ParentChanged(Object* r, int, MessageData&) { Note(r, "parent"); }
    static void BeforeParentChanged(Object* r, int, MessageData&) { Note(r, "before"); }
    static void ChildrenChanged(Object* r, int, MessageData&) { Note(r, "children"); }
    static void Dimensions(Object* r, int, MessageData&) { Note(r, "dimensions"); }
    static void Removed(Object* r, int, MessageData&) { Note(r, "rect removed"); }

    // The recorded messages since the last call.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const std::string& entry : g_Journal)
            if (entry.compare(0, 4, "msg ") == 0)
                out.push_back(entry.substr(4));
        g_Journal.clear();
        return out;
    }

    // A game object with a transform of the class, under parent when given,
    // with the recorder unless told otherwise; the journal starts empty.
    template<class T = Transform>
    static T* Node(const char* name, Transform* parent = nullptr, bool recorder = true, int classID = T::GetClassIDStatic())
    {
        GameObject* go = NewGameObject(name);
        T* transform = Add<T>(*go, classID);
        if (recorder)
            Add(*go, CLASS_ID(MeshFilter));
        if (parent)
            transform->SetParent(parent, Transform::kLocalPositionStays);
        g_Journal.clear();
        return transform;
    }
    static std::vector<std::string> Names(const Transform& father)
    {
        std::vector<std::string> names;
        for (Transform* child : father)
            names.push_back(child->GetGameObject().GetName());
        return names;
    }

    void TearDown() override
    {
        onChanged = nullptr;
        SceneTest::TearDown();
    }
    static inline std::function<void(Object*, int)> onChanged;
};
