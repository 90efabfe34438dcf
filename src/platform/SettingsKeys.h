#pragma once

#include <QString>

// The keys of the settings and session values kept in the defaults database
// (`UserDefaults`), each defined once here, below every layer that reads or
// writes one.
namespace SettingsKeys {

// the store's collections, one row each record (`StoreRecords`)
inline const QString tasks = QStringLiteral("pendro:tasks");
inline const QString timeEntries = QStringLiteral("pendro:timeEntries");
inline const QString switchLogs = QStringLiteral("pendro:switchLogs");
inline const QString tags = QStringLiteral("pendro:tags");
// Set once the entries' and switch records' rows carry their place in time.
inline const QString rowStamps = QStringLiteral("pendro:recordStamps");
// Entries and switch records carry the task they belong to beside their rows.
inline const QString rowOwners = QStringLiteral("pendro:recordOwners");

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
