#pragma once
// RectTransform (class 224): the transform of user-interface elements. It
// lays a rect out inside its father's rect from two anchors, an anchored
// position, a size delta and a pivot, moves its local position to the
// pivot, tells the game objects whose rect changed (deepest first), and
// turns outside moves of its local position back into anchored positions.
// Threading: main thread only. Ownership: as Transform.
// Errors: nothing here logs; a father that is not a RectTransform counts as
// a zero rect at the origin.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Transform.h"

// hasSprite false when the renderer shows none.
struct RectTransformSpriteInfo
{
    bool hasSprite = false;
    Vector2f rectSize; // pixels
    float pixelsPerUnit = 0.0f;
    Vector2f boundsMin; // lower corner of the bounds at offset (0, 0)
};

class RectTransform : public Transform
{
    REGISTER_DERIVED_CLASS(RectTransform, Transform)
    DECLARE_OBJECT_SERIALIZE()
public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int supported) override;
    void Deactivate(DeactivateOperation operation) override;

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // The rect relative to the pivot; computed first while still all zero.
    const Rectf& GetRect();
    Rectf GetRectInParentSpace();
    enum UpdateResult
    {
        kLocalPositionMoved = 1,
        kRectChanged = 2,
    };
    int UpdateRect();
    void UpdateRectAndNotify();
    void SendReapplyDrivenProperties();

    // What re-parenting with the world placement kept records and restores.
    struct KeptPlacement
    {
        Rectf rect;
        Vector3f worldPosition;
    };
    void RecordPlacement(KeptPlacement& placement);
    void RestorePlacement(const KeptPlacement& placement);

    // The sprite a SpriteRenderer on the game object shows, for SmartReset
    // (SceneHooks::spriteInfo).
    using SpriteInfo = RectTransformSpriteInfo;

private:
    static void OnTransformChanged(Object* receiver, int messageID, MessageData& data);
    void UpdateChildrenRects();
    Vector2f PivotPosition(const Rectf& parentSpace) const;
    bool SetVector(Vector2f& field, const Vector2f& value);

    Rectf m_CachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};

void RegisterClass_RectTransform();
