#pragma once

#include <QObject>
#include <QVariant>

// Named notifications among the subsystems ("pendroAuthStateChanged", ...),
// delivered on the main thread to every observer.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr auto AuthStateChanged = "pendroAuthStateChanged";
    static constexpr auto SessionExpired = "pendroSessionExpired";
    static constexpr auto OnboardingCompleted = "pendroOnboardingCompleted";
    static constexpr auto OnboardingReset = "pendroOnboardingReset";
    static constexpr auto ProfileChanged = "pendroProfileChanged";
    static constexpr auto FocusInput = "pendroFocusInput";
    static constexpr auto NavigateTo = "pendroNavigateTo";

    // Safe from any thread: observers always run on this object's thread.
    void post(const QString& name, const QVariant& object = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};
