#pragma once
// The abstract bases of every manager in the manager table: GameManager
// (class 9) ties a manager to its slots; GlobalGameManager (6) is the base of
// the managers loaded from "mainData", LevelGameManager (3) of the ones every
// scene carries. They add no serialized fields, and producing any of the
// three through the object model gives null. A manager's name is always its
// class name.
// Threading: main thread only, like the manager table.
// Errors: none reported here.
#include "Runtime/Serialize/BaseClasses/Object.h"

class GameManager : public Object
{
    REGISTER_DERIVED_CLASS(GameManager, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

    // Clears every slot of the manager table that holds this object. Every
    // manager that overrides it calls it, so no slot keeps a destroyed one.
    void MainThreadCleanup() override;

    // Whether the manager belongs into a built game.
    virtual bool ShouldWriteForBuild() const { return true; }
    // The legacy networking managers' quit and per-frame hooks.
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

class LevelGameManager : public GameManager
{
    REGISTER_DERIVED_CLASS(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}

    const char* GetName() const override { return GetClassName(); }
    void SetName(const char*) override {}
};

class GlobalGameManager : public GameManager
{
    REGISTER_DERIVED_CLASS(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}

    const char* GetName() const override { return GetClassName(); }
    void SetName(const char*) override {}
};

template<class TransferFunction>
void GameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void RegisterClass_GameManager();
void RegisterClass_LevelGameManager();
void RegisterClass_GlobalGameManager();
