#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// The answers of the profile questions: the label shown and the value stored.
struct OnboardingOption
{
    QString label;
    QString value;
};

const QList<OnboardingOption>& roleOptions();
const QList<OnboardingOption>& useCaseOptions();
const QList<OnboardingOption>& sourceOptions();

// As QML reads them: maps with "label" and "value".
QVariantList optionsForQml(const QList<OnboardingOption>& options);
