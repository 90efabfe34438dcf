/*
 * Checks which look the voice pill gets for a given engine state, without drawing anything. A
 * table feeds phase, transcript, feedback and error to voicePillLook and compares the whole result
 * field by field. A second test drives VoicePillModel through its setters and ties it to the same
 * function, counting its change signal on the way.
 */
#include "ui/voice/VoicePillModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Form = VoicePillModel::Form;

namespace {

// One row: the first four values after the name go into voicePillLook, the rest is the look
// expected back.
struct PillCase
{
    const char* name;
    VoicePhase phase;
    QString transcript;
    QString doneText;
    QString error;
    Form form;
    QString text;
    bool done;
    int lines;
    qreal padding;
    // 0 for the tab and the error card, 0.12 while listening or transcribing, 0.3 once done.
    qreal outline;
};

// The pill's form and text for each state of the voice engine.
TEST(VoicePill, FormAndTextByState)
{
    // Several rows fill inputs that must lose: idle ignores old words and feedback, an error waits
    // while listening, and feedback replaces both the transcript and "Transcribing…".
    const QList<PillCase> cases = {
        {"idle", VoicePhase::Idle, u"old words"_s, u"→ Email"_s, {}, Form::RestingTab, {}, false, 0, 14, 0},
        {"idle with an error",
         VoicePhase::Idle,
         {},
         {},
         u"Microphone not available"_s,
         Form::ErrorCard,
         u"Microphone not available"_s,
         false,
         3,
         24,
         0},
        {"listening, no words yet",
         VoicePhase::Listening,
         {},
         {},
         {},
         Form::ActivityCard,
         u"Listening…"_s,
         false,
         2,
         24,
         0.12},
        {"listening with words",
         VoicePhase::Listening,
         u"start the report"_s,
         {},
         {},
         Form::ActivityCard,
         u"start the report"_s,
         false,
         2,
         24,
         0.12},
        {"an error while listening waits",
         VoicePhase::Listening,
         u"start"_s,
         {},
         u"No speech detected"_s,
         Form::ActivityCard,
         u"start"_s,
         false,
         2,
         24,
         0.12},
        {"transcribing",
         VoicePhase::Transcribing,
         u"start the report"_s,
         {},
         {},
         Form::ActivityCard,
         u"Transcribing…"_s,
         false,
         2,
         24,
         0.12},
        {"transcribing with feedback",
         VoicePhase::Transcribing,
         u"start"_s,
         u"→ Report"_s,
         {},
         Form::ActivityCard,
         u"→ Report"_s,
         false,
         2,
         24,
         0.12},
        {"done",
         VoicePhase::Done,
         u"start the report"_s,
         u"→ Report"_s,
         {},
         Form::ActivityCard,
         u"→ Report"_s,
         true,
         2,
         24,
         0.3},
        {"done without feedback", VoicePhase::Done, u"start"_s, {}, {}, Form::ActivityCard, {}, true, 2, 24, 0.3},
    };
    for (const PillCase& c : cases) {
        const VoicePillModel::Look look = voicePillLook(c.phase, c.transcript, c.doneText, c.error);
        EXPECT_EQ(look.form, c.form) << c.name;
        EXPECT_EQ(look.text, c.text) << c.name;
        EXPECT_EQ(look.done, c.done) << c.name;
        EXPECT_EQ(look.maximumLines, c.lines) << c.name;
        EXPECT_EQ(look.trailingPadding, c.padding) << c.name;
        // Compared exactly, so the look has to carry the same double as the table, not a nearly
        // equal computed one.
        EXPECT_EQ(look.outlineOpacity, c.outline) << c.name;
    }
}

// The object QML binds: it starts at rest, follows its inputs and tells only real
// changes of the look; a number that names no phase draws the pill at rest.
TEST(VoicePill, ModelFollowsItsInputs)
{
    VoicePillModel model;
    EXPECT_EQ(model.look(), voicePillLook(VoicePhase::Idle, {}, {}, {}));
    // Attached after the starting look is checked, so it counts from the first setter on.
    QSignalSpy looks(&model, &VoicePillModel::lookChanged);
    model.setPhase(int(VoicePhase::Listening));
    EXPECT_EQ(model.form(), Form::ActivityCard);
    EXPECT_EQ(model.text(), u"Listening…");
    model.setDoneText(u"→ Report"_s); // not shown while listening
    // The one signal is the phase's; the feedback text left the look as it was and added none.
    EXPECT_EQ(looks.count(), 1);
    model.setTranscript(u"start"_s);
    EXPECT_EQ(model.text(), u"start");
    // The transcript "start" is still set here, and the pill rests all the same.
    model.setPhase(7);
    EXPECT_EQ(model.form(), Form::RestingTab);
}

} // namespace
