#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The card spring (response 0.42 s, damping fraction 0.82) as the parameters of
// Qt Quick's SpringAnimation. That animation steps every 16 ms:
// v += spring * (to - x) - damping * v, then x += v * 0.016. The parameters are
// chosen so that this step decays and turns exactly as the real spring does over
// 16 ms (the step's two eigenvalues are the spring's, e^(-z w +- i w sqrt(1 - z^2)) dt),
// so the overshoot and the settling match it.
class CardSpring : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal spring READ spring CONSTANT)
    Q_PROPERTY(qreal damping READ damping CONSTANT)
public:
    struct Steps
    {
        double spring = 0;
        double damping = 0;
    };
    static constexpr double response = 0.42;
    static constexpr double dampingFraction = 0.82;
    static constexpr double stepSeconds = 0.016;

    using QObject::QObject;

    // An underdamped spring (0 < dampingFraction < 1) of that response, in seconds.
    static Steps steps(double response, double dampingFraction);
    qreal spring() const { return steps(response, dampingFraction).spring; }
    qreal damping() const { return steps(response, dampingFraction).damping; }
};
