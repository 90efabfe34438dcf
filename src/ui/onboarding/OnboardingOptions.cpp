/*
 * Supplies the choices of three profile questions as pairs of a shown label and a stored value.
 * The roles are copied from profileRoles(), while the other two lists are written out here. Each
 * list is built on its first call and then handed out by const reference, and optionsForQml copies
 * one into a form QML can read.
 */
#include "OnboardingOptions.h"

#include "voice/ProfileRoles.h"

#include <QVariantMap>

const QList<OnboardingOption>& roleOptions()
{
    // The lambda fills the list so that it can be const; a function-local static is initialised
    // once, even when threads race to the first call.
    static const QList<OnboardingOption> options = [] {
        QList<OnboardingOption> out;
        for (const ProfileRole& role : profileRoles())
            out.append({role.label, role.value});
        return out;
    }();
    return options;
}

const QList<OnboardingOption>& useCaseOptions()
{
    static const QList<OnboardingOption> options{
        {QStringLiteral("Bill clients accurately"), QStringLiteral("billing")},
        {QStringLiteral("Understand where my time goes"), QStringLiteral("awareness")},
        {QStringLiteral("Stay focused on one thing at a time"), QStringLiteral("focus")},
        {QStringLiteral("Generate reports for my team"), QStringLiteral("reporting")},
        {QStringLiteral("Track personal projects"), QStringLiteral("personal")},
        {QStringLiteral("Just trying it out"), QStringLiteral("exploring")},
    };
    return options;
}

const QList<OnboardingOption>& sourceOptions()
{
    static const QList<OnboardingOption> options{
        {QStringLiteral("Search engine"), QStringLiteral("search")},
        {QStringLiteral("Friend or colleague"), QStringLiteral("referral")},
        {QStringLiteral("Twitter / X"), QStringLiteral("twitter")},
        {QStringLiteral("Hacker News / Reddit"), QStringLiteral("community")},
        {QStringLiteral("YouTube"), QStringLiteral("youtube")},
        {QStringLiteral("Product Hunt"), QStringLiteral("producthunt")},
        {QStringLiteral("Somewhere else"), QStringLiteral("other")},
    };
    return options;
}

QVariantList optionsForQml(const QList<OnboardingOption>& options)
{
    // Order is kept, and an empty list gives an empty result.
    QVariantList out;
    for (const OnboardingOption& o : options)
        out.append(QVariantMap{{QStringLiteral("label"), o.label}, {QStringLiteral("value"), o.value}});
    return out;
}
