#pragma once

#include "platform/PermissionService.h"

#include <QList>
#include <QMap>

// Statuses as a test sets them; "Grant" records the call and answers the set steps.
class FakePermissionService final : public PermissionService
{
public:
    Status status(Need need) const override
    {
        ++reads;
        return statuses.value(need, Status::Missing);
    }
    QString grant(Need need) override
    {
        granted.append(need);
        return steps.value(need);
    }

    QMap<Need, Status> statuses;
    QMap<Need, QString> steps;
    QList<Need> granted;
    mutable int reads = 0;
};
