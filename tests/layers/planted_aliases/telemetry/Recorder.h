// A class that names its settings key again: the alias check must refuse it.
#pragma once

#include "platform/SettingsKeys.h"

class Recorder
{
public:
    static inline const QString& anonIdKey = SettingsKeys::analyticsAnonId;

    QJsonObject entry() const;
};
