#include "voice/VoiceFixture.h"

#include "platform/SettingsKeys.h"
#include "platform/SystemEvents.h"
#include "platform/desktop/ModifierKeyFilter.h"
#include "support/FakePermissionService.h"
#include "ui/settings/PushToTalkPicker.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/VoiceSettingsModel.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

class SettingsModels : public VoiceFixture
{
protected:
    void key(QEvent::Type type, int k, quint32 scanCode)
    {
        QKeyEvent event(type, k, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(&window, &event);
    }
    QWindow window;
    ModifierKeyFilter heldKeys; // the keys held in the app's windows, as the app reads them
};

} // namespace

// Recording a new hotkey drops a command being spoken and keeps the hotkey from
// starting one until it is saved, cancelled or the picker goes away.
TEST_F(SettingsModels, ThePickerSuspendsTheHotkeyWhileItRecords)
{
    VoiceManager& voice = makeManager();
    auto picker = std::make_unique<PushToTalkPicker>(defaults.get(), &heldKeys, &voice);
    press();
    ASSERT_EQ(voice.phase(), VoiceManager::Phase::Listening);
    picker->startRecording();
    EXPECT_EQ(voice.phase(), VoiceManager::Phase::Idle);
    EXPECT_TRUE(voice.hotkeySuspended());
    release();
    press(); // the stored hotkey, held while recording
    EXPECT_EQ(voice.phase(), VoiceManager::Phase::Idle);
    release();

    // Cancel: nothing stored, the hotkey works again
    key(QEvent::KeyPress, Qt::Key_Control, 37);
    key(QEvent::KeyPress, Qt::Key_Alt, 64);
    EXPECT_TRUE(picker->recorder()->canSave());
    picker->cancel();
    EXPECT_FALSE(voice.hotkeySuspended());
    EXPECT_FALSE(defaults->contains(SettingsKeys::hotkeyModifiers));
    key(QEvent::KeyRelease, Qt::Key_Alt, 64);
    key(QEvent::KeyRelease, Qt::Key_Control, 37);

    // Save: Control and Alt stored, the chips at rest show them
    picker->startRecording();
    key(QEvent::KeyPress, Qt::Key_Control, 37);
    key(QEvent::KeyPress, Qt::Key_Alt, 64);
    picker->save();
    EXPECT_FALSE(voice.hotkeySuspended());
    EXPECT_EQ(defaults->integer(SettingsKeys::hotkeyModifiers), 0xC0000);
    EXPECT_EQ(picker->recorder()->currentGlyphs(), (QStringList{u"Ctrl"_s, u"Alt"_s}));
    key(QEvent::KeyRelease, Qt::Key_Alt, 64);
    key(QEvent::KeyRelease, Qt::Key_Control, 37);

    // Leaving the page while recording lifts the suspension and stores nothing
    picker->startRecording();
    EXPECT_TRUE(voice.hotkeySuspended());
    picker.reset();
    EXPECT_FALSE(voice.hotkeySuspended());
    EXPECT_EQ(defaults->integer(SettingsKeys::hotkeyModifiers), 0xC0000);
}

TEST_F(SettingsModels, TheSettingsPageBindsToItsKeys)
{
    VoiceManager& voice = makeManager();
    SettingsModel settings({defaults.get(), &voice, u"1.4"_s, u"57"_s});
    EXPECT_EQ(settings.versionString(), u"1.4 (57)");
    EXPECT_EQ(SettingsModel({defaults.get(), &voice, u"1.4"_s, {}}).versionString(), u"1.4 (?)");
    EXPECT_EQ(SettingsModel({defaults.get(), &voice, {}, {}}).versionString(), u"? (?)");

    QSignalSpy changed(&settings, &SettingsModel::menuBarEnabledChanged);
    EXPECT_TRUE(settings.menuBarEnabled()); // nothing stored
    settings.setMenuBarEnabled(false);
    EXPECT_EQ(defaults->boolean(SettingsKeys::menuBarEnabled), false);
    defaults->setBool(SettingsKeys::menuBarEnabled, true); // written elsewhere
    EXPECT_TRUE(settings.menuBarEnabled());
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(SettingsModel::shortcutRows().size(), 5);
}

TEST_F(SettingsModels, TheVoiceSettingsFollowTheKeysAndTheDesktop)
{
    VoiceManager& voice = makeManager();
    FakePermissionService permissions;
    SystemEvents events;
    VoiceSettingsModel form({defaults.get(), &voice, &permissions, &events});
    EXPECT_TRUE(form.voiceEnabled());
    EXPECT_FALSE(form.pauseMedia());
    EXPECT_EQ(form.shortcutText(), u"Hold Control + Alt + Shift");
    EXPECT_TRUE(form.footerText().startsWith(u"Hold Control + Alt + Shift anywhere to record a voice task."));

    // only a change of the switch reaches the engine, which stops a command
    press();
    ASSERT_EQ(voice.phase(), VoiceManager::Phase::Listening);
    form.setVoiceEnabled(true);
    EXPECT_EQ(voice.phase(), VoiceManager::Phase::Listening);
    form.setVoiceEnabled(false);
    EXPECT_EQ(voice.phase(), VoiceManager::Phase::Idle);
    EXPECT_FALSE(voice.enabled());
    EXPECT_EQ(defaults->boolean(SettingsKeys::voiceEnabled), false);
    release();

    defaults->setInteger(SettingsKeys::hotkeyModifiers, 0xC0000); // saved on the settings page
    EXPECT_EQ(form.shortcutText(), u"Hold Control + Alt");

    // the desktop is asked nothing while the window does not show the form
    events.emitDidBecomeActive();
    EXPECT_EQ(permissions.reads, 0);
    EXPECT_TRUE(form.permissions().isEmpty());

    permissions.statuses[PermissionService::Need::Microphone] = PermissionService::Status::Missing;
    form.setShown(true);
    QVariantMap mic = form.permissions().at(1).toMap();
    EXPECT_EQ(mic.value(u"title"_s), u"Microphone"_s);
    EXPECT_FALSE(mic.value(u"granted"_s).toBool());
    EXPECT_TRUE(mic.value(u"canOpen"_s).toBool());
    permissions.statuses[PermissionService::Need::Microphone] = PermissionService::Status::Granted;
    events.emitDidBecomeActive(); // back from the desktop's settings
    mic = form.permissions().at(1).toMap();
    EXPECT_EQ(mic.value(u"text"_s), u"Authorized"_s);
    EXPECT_FALSE(mic.value(u"canOpen"_s).toBool());

    form.setShown(false);
    const int readsWhenHidden = permissions.reads;
    events.emitDidBecomeActive();
    EXPECT_EQ(permissions.reads, readsWhenHidden);
}
