/*
 * Follows modifier keys from key events to a saved hotkey. Synthetic events go to a window, the
 * filter turns them into the set of held modifiers, and the recorder keeps the chord, judges it
 * and stores it on save. The chord recorder is also tested alone, fed with held sets directly. The
 * filter sees keys just while it is installed, which for the hotkey recorder means between the
 * start of a recording and its save or cancel.
 */
#include "ui/onboarding/HotkeyRecorder.h"
#include "platform/desktop/ModifierKeyFilter.h"
#include "platform/desktop/ModifierKeys.h"
#include "support/MemoryUserDefaults.h"
#include "ui/onboarding/ModifierChordRecorder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using M = HotkeySource::Modifier;
using Mods = HotkeySource::Modifiers;

TEST(ModifierChordRecorderTest, CapturesEveryKeyOfAChord)
{
    const Mods ctrl = M::Control, alt = M::Alt, shift = M::Shift, super = M::Super;
    // Letting keys go does not shrink the captured chord: Control, Control with Alt, Control,
    // nothing still gives Control with Alt. The first press after a full release starts a new
    // chord. In the raw values 0x40000 is Control and 0x20000 is Shift, while 0x10000 and 0x800000
    // are dropped.
    const struct
    {
        const char* what;
        QList<Mods> held; // the held set after each change
        Mods captured;
        bool canSave;
        QString message;
    } cases[] = {
        {"Control then Alt, both released", {ctrl, ctrl | alt, ctrl, {}}, ctrl | alt, true, u""_s},
        {"Control alone", {ctrl, {}}, ctrl, false, u"Add one more key"_s},
        {"Super with Shift",
         {shift, shift | super, {}},
         shift | super,
         false,
         u"Super conflicts with desktop shortcuts"_s},
        {"Alt let go while Control is held", {ctrl, ctrl | alt, ctrl}, ctrl | alt, true, u""_s},
        {"a new chord after a full release", {ctrl, ctrl | alt, {}, shift}, shift, false, u"Add one more key"_s},
        {"Caps Lock and others ignored",
         {Mods::fromInt(0x10000), Mods::fromInt(0x10000 | 0x40000), Mods::fromInt(0x800000 | 0x40000 | 0x20000)},
         ctrl | shift,
         true,
         u""_s},
        {"nothing", {}, {}, false, u""_s},
    };
    for (const auto& c : cases) {
        ModifierChordRecorder recorder;
        for (const Mods held : c.held)
            recorder.heldChanged(held);
        EXPECT_EQ(recorder.captured(), c.captured) << c.what;
        EXPECT_EQ(recorder.canSave(), c.canSave) << c.what;
        EXPECT_EQ(recorder.validationMessage(), c.message) << c.what;
    }
}

namespace {

// sendEvent delivers before it returns, so the result can be checked on the next line. The event
// carries no modifier state, so the held set has to be built from presses and releases.
void key(QWindow& window, QEvent::Type type, int k, quint32 scanCode, quint32 keysym = 0)
{
    QKeyEvent event(type, k, Qt::NoModifier, scanCode, keysym, 0);
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace

TEST(ModifierKeyFilterTest, TellsLeftFromRightIgnoresAltGrAndForgetsOnDeactivation)
{
    QWindow window;
    ModifierKeyFilter filter;
    filter.install();

    key(window, QEvent::KeyPress, Qt::Key_Shift, 50); // left Shift
    key(window, QEvent::KeyPress, Qt::Key_Shift, 62); // right Shift
    // The two Shift keys share a Qt key and differ in scan code, so releasing 50 must leave 62
    // held.
    key(window, QEvent::KeyRelease, Qt::Key_Shift, 50);
    EXPECT_EQ(filter.held(), Mods(M::Shift)); // the right one still holds it
    key(window, QEvent::KeyPress, Qt::Key_AltGr, 108);
    EXPECT_EQ(filter.held(), Mods(M::Shift));
    key(window, QEvent::KeyPress, Qt::Key_Control, 105); // right Control
    EXPECT_EQ(filter.held(), M::Shift | M::Control);

    // the releases go to another window: everything counts as up
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    EXPECT_EQ(filter.held(), Mods());
    key(window, QEvent::KeyPress, Qt::Key_Alt, 64);
    EXPECT_EQ(filter.held(), Mods(M::Alt));

    // Removing the filter also forgets the Alt that is still down; the Control press after it goes
    // unseen.
    filter.remove();
    key(window, QEvent::KeyPress, Qt::Key_Control, 37);
    EXPECT_EQ(filter.held(), Mods());
}

// As X11 reports them: Qt names Super and Meta alike `Key_Meta`; the keysym decides.
TEST(ModifierKeysTest, TheKeysymTellsSuperFromAlt)
{
    struct Case
    {
        const char* name;
        int qtKey;
        quint32 keysym;
        // Empty for a key that must not count as a modifier, such as AltGr.
        std::optional<M> modifier;
    };
    for (const Case& c :
         {Case{"Super_L", Qt::Key_Meta, 0xffeb, M::Super}, Case{"Super_R", Qt::Key_Meta, 0xffec, M::Super},
          Case{"Meta_L", Qt::Key_Meta, 0xffe7, M::Alt}, Case{"Alt_R", Qt::Key_Alt, 0xffea, M::Alt},
          Case{"Control_R", Qt::Key_Control, 0xffe4, M::Control},
          Case{"ISO_Level3_Shift", Qt::Key_AltGr, 0xfe03, std::nullopt},
          Case{"synthetic Meta", Qt::Key_Meta, 0, M::Alt}, Case{"synthetic Super", Qt::Key_Super_L, 0, M::Super}}) {
        // The scan code is the same in each case, so the outcome rests on the keysym and, where
        // that is 0, on the Qt key.
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::NoModifier, 1, c.keysym, 0);
        EXPECT_EQ(modifierOf(event), c.modifier) << c.name;
    }
}

TEST(HotkeyRecorderTest, CtrlWithSuperIsRecordedAsSuperAndRefused)
{
    MemoryUserDefaults defaults;
    ModifierKeyFilter keys;
    HotkeyRecorder recorder(&defaults, &keys);
    QWindow window;
    recorder.startRecording();
    key(window, QEvent::KeyPress, Qt::Key_Control, 37, 0xffe3);
    key(window, QEvent::KeyPress, Qt::Key_Meta, 133, 0xffeb); // Super_L, as X11 reports it
    // The chord is readable while its keys are still down.
    EXPECT_EQ(recorder.capturedGlyphs(), (QStringList{u"Ctrl"_s, u"Super"_s}));
    EXPECT_EQ(recorder.validationMessage(), u"Super conflicts with desktop shortcuts"_s);
    EXPECT_FALSE(recorder.canSave());
    recorder.cancel();
}

TEST(HotkeyRecorderTest, SavesAValidChordInTheStoredLayoutAndCancelKeepsTheOld)
{
    MemoryUserDefaults defaults;
    ModifierKeyFilter keys;
    HotkeyRecorder recorder(&defaults, &keys);
    QWindow window;
    // The chord shown when nothing has been stored yet.
    EXPECT_EQ(recorder.currentGlyphs(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"Shift"_s}));

    // keys before recording are not seen
    key(window, QEvent::KeyPress, Qt::Key_Control, 37);
    key(window, QEvent::KeyRelease, Qt::Key_Control, 37);
    recorder.startRecording();
    EXPECT_TRUE(recorder.recording());
    key(window, QEvent::KeyPress, Qt::Key_Control, 37);
    key(window, QEvent::KeyPress, Qt::Key_Alt, 64);
    key(window, QEvent::KeyRelease, Qt::Key_Alt, 64);
    key(window, QEvent::KeyRelease, Qt::Key_Control, 37);
    EXPECT_EQ(recorder.capturedGlyphs(), (QStringList{u"Ctrl"_s, u"Alt"_s}));
    EXPECT_TRUE(recorder.canSave());
    // All keys are up by now; the chord kept from the presses is what gets saved.
    recorder.save();
    EXPECT_FALSE(recorder.recording());
    // 786432 is 0xC0000, that is 0x40000 for Control plus 0x80000 for Alt.
    EXPECT_EQ(defaults.integer(u"pendro.hotkey.modifiers"_s), 786432);
    EXPECT_EQ(recorder.currentName(), u"Control + Alt"_s);

    recorder.startRecording();
    key(window, QEvent::KeyPress, Qt::Key_Shift, 50);
    // A refused save leaves the recording running, so the user can try another chord; the stored
    // value stays as it was.
    recorder.save(); // one key: refused
    EXPECT_TRUE(recorder.recording());
    recorder.cancel();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(defaults.integer(u"pendro.hotkey.modifiers"_s), 786432);
    EXPECT_FALSE(keys.isInstalled()); // the filter went with the recording
    // With the filter gone this press reaches nobody, and the cancelled Shift is no longer shown
    // either.
    key(window, QEvent::KeyPress, Qt::Key_Control, 37);
    EXPECT_TRUE(recorder.capturedGlyphs().isEmpty());
}
