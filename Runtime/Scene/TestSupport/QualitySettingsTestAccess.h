#pragma once
// Tests reach the current quality level's fields directly, whatever setters
// exist for them.
#include "Runtime/Scene/Managers/QualitySettings.h"

struct QualitySettingsTestAccess
{
    static QualitySetting& Current(QualitySettings& q) { return q.Current(); }
};
