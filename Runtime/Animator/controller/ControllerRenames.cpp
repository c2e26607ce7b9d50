/*
 * Maps field names of older data to the current ones, so that lookup by name fills m_LayerArray
 * from "m_HumanLayerArray" and m_PathID from "m_ID". Each pair stands in both overloads of its
 * function, so change the two together.
 */
#include "Runtime/Animator/controller/ControllerRenames.h"

#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

void RegisterControllerConstantRenames(AllowNameConversions& table)
{
    RegisterAllowNameConversion(table, "ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion(table, "ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

void RegisterControllerConstantRenames()
{
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

void RegisterStateConstantRename(AllowNameConversions& table) { RegisterAllowNameConversion(table, "StateConstant", "m_ID", "m_PathID"); }

void RegisterStateConstantRename() { RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID"); }
