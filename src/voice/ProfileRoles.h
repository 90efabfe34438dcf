#pragma once

#include <QList>
#include <QString>

// One answer to the profile's role question: the label shown, the value stored
// ("pendro.profile.role", the profile upload) and the words the transcription
// prompt puts it in (empty: the prompt leaves the role out).
struct ProfileRole
{
    QString label;
    QString value;
    QString promptPhrase;
};

// The roles, in the order they are offered.
const QList<ProfileRole>& profileRoles();
