/*
 * Holds the fixed table of profile roles, built on the first call and shared by reference
 * afterwards.
 */
#include "voice/ProfileRoles.h"

const QList<ProfileRole>& profileRoles()
{
    // The values are the lookup keys of rolePhrase, so a changed value no longer matches what is
    // already stored. The empty phrase of "other" leaves the role sentence out.
    static const QList<ProfileRole> roles{
        {QStringLiteral("Engineer / Developer"), QStringLiteral("engineer"), QStringLiteral("software engineer")},
        {QStringLiteral("Designer"), QStringLiteral("designer"), QStringLiteral("designer")},
        {QStringLiteral("Founder / Operator"), QStringLiteral("founder"), QStringLiteral("startup founder")},
        {QStringLiteral("Consultant / Freelancer"), QStringLiteral("consultant"),
         QStringLiteral("consultant or freelancer")},
        {QStringLiteral("Manager"), QStringLiteral("manager"), QStringLiteral("team manager")},
        {QStringLiteral("Student"), QStringLiteral("student"), QStringLiteral("student")},
        {QStringLiteral("Something else"), QStringLiteral("other"), QString()},
    };
    return roles;
}
