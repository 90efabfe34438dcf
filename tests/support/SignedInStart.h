/*
 * Prepares a signed-in user in two places: the account goes into the defaults file at once, while
 * the session token goes into a fake keyring only when the returned inputs are asked to make the
 * desktop.
 */
#pragma once

#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "support/FakeBackend.h"
#include "support/FakeDesktop.h"
#include "support/ManualClock.h"

#include <QString>

// The app's inputs for a user signed in on this computer before it starts: the
// account in the settings, the session in the keyring, the backend's address.
inline Composition::Inputs signedInStart(FakeBackend& backend, ManualClock& clock, const QString& email,
                                         const QString& name, const QString& recordings,
                                         HeldModifierKeys* heldKeys = nullptr)
{
    const QString token = backend.issueToken(email, name);
    {
        // The block closes this defaults object before the inputs are returned, so it is gone by
        // the time the app starts.
        SqliteUserDefaults before(Paths::defaultsFile());
        before.setBool(SettingsKeys::onboardingCompleted, true);
        before.setString(SettingsKeys::authEmail, email);
        before.setString(SettingsKeys::authUserId, backend.userIdOf(email));
        before.setString(SettingsKeys::authName, name);
    }
    Composition::Inputs inputs;
    // Runs after this function has returned, so the token and folder are captured by copy. The
    // clock is held by reference and `heldKeys` as a plain pointer; both must outlive the desktop.
    inputs.makeDesktop = [&clock, token, recordings, heldKeys](const UserDefaults&) {
        auto made = std::make_unique<FakeDesktop>(clock, recordings);
        made->keyring.putItem(QStringLiteral("pendro-tests"), TokenStore::tokenAccount, token.toUtf8());
        made->heldKeys = heldKeys;
        return made;
    };
    // The same service name as the token is stored under above; the two have to match.
    inputs.keychainService = QStringLiteral("pendro-tests");
    inputs.backendUrl = backend.baseUrl();
    inputs.backendTls = backend.clientTls();
    return inputs;
}
