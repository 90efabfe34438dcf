#pragma once

#include "platform/PermissionService.h"

#include <QString>
#include <QVariantMap>

// One card of the permissions page, in this desktop's words.
struct PermissionRow
{
    PermissionService::Need need;
    QString icon;
    QString title;
    QString detail;
    bool granted = false;
    QString problem; // what is missing, when not granted
    QString steps;   // what to do, once "Grant" could not open the settings

    QVariantMap toVariant() const;
};

// `hotkeyName` is the push-to-talk hotkey's display name; without `hasBackend` the
// words are those of a build that keeps everything on this computer.
PermissionRow permissionRow(PermissionService::Need need, PermissionService::Status status, const QString& hotkeyName,
                            bool hasBackend = true);
