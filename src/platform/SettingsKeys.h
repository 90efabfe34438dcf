#pragma once

#include <QString>

// The keys of the settings and session values kept in the defaults database
// (`UserDefaults`), each defined once here, below every layer that reads or
// writes one. The store's own collections ("pendro:tasks" and the like) are
// named in `AppStore`.
namespace SettingsKeys {

// sign-in (written by `AuthService`)
inline const QString authUserId = QStringLiteral("pendro.auth.userId");
inline const QString authEmail = QStringLiteral("pendro.auth.email");
inline const QString authName = QStringLiteral("pendro.auth.name");

// onboarding's answers and their upload (`OnboardingState`, `ProfileUpload`)
inline const QString onboardingCompleted = QStringLiteral("pendro.onboarding.completed");
inline const QString profileRole = QStringLiteral("pendro.profile.role");
inline const QString profileUseCase = QStringLiteral("pendro.profile.useCase");
inline const QString profileSource = QStringLiteral("pendro.profile.source");
inline const QString profilePendingSync = QStringLiteral("pendro.profile.pendingSync");

// voice
inline const QString hotkeyModifiers = QStringLiteral("pendro.hotkey.modifiers"); // `PushToTalkHotkey`'s bits
inline const QString voiceEnabled = QStringLiteral("voice.enabled");
inline const QString voicePauseMedia = QStringLiteral("pendro.voice.pauseMedia");
inline const QString waylandHotkeyNoticeShown = QStringLiteral("pendro.voice.waylandHotkeyNoticeShown");

// the tray item, shown while true or absent (`MenuBarController`)
inline const QString menuBarEnabled = QStringLiteral("pendro.menuBar.enabled");

// the rest
inline const QString dictionaries = QStringLiteral("pendro.dictionaries");
inline const QString themeMode = QStringLiteral("pendro.theme.mode");
inline const QString analyticsAnonId = QStringLiteral("pendro.analytics.anonId");

} // namespace SettingsKeys
