/*
 * Checks how LinuxPermissionService turns facts about the desktop into a status, and what it does
 * when asked to grant a need. The audio, session and launch lookups are lambdas that capture
 * locals by reference, so changing a local between two calls changes what the same service sees.
 * The speech model is a real temporary directory.
 */
#include "platform/desktop/LinuxPermissionService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Need = PermissionService::Need;
using Status = PermissionService::Status;

TEST(LinuxPermissionServiceTest, ReadsWhatThisDesktopGates)
{
    QTemporaryDir model;
    bool audio = false;
    bool wayland = false;
    bool display = true;
    QList<std::pair<QString, QStringList>> launched;
    QStringList installed;
    LinuxPermissionService::Environment env;
    env.hasAudioInput = [&] { return audio; };
    env.speechModelDir = model.path();
    env.waylandSession = [&] { return wayland; };
    env.x11Display = [&] { return display; };
    // Records the attempt before answering, so `launched` also lists programs that could not be
    // started.
    env.launch = [&](const QString& program, const QStringList& args) {
        launched.append({program, args});
        return installed.contains(program);
    };
    LinuxPermissionService service(env);

    EXPECT_EQ(service.status(Need::Microphone), Status::Missing);
    audio = true;
    EXPECT_EQ(service.status(Need::Microphone), Status::Granted);

    EXPECT_EQ(service.status(Need::SpeechRecognition), Status::Missing);
    QDir(model.path()).mkdir(u"en-us"_s);
    // Each status is read before its file is created: the bare directory, and then the dictionary
    // alone, are still Missing. Empty files are enough for Granted.
    for (const QString name : {u"cmudict-en-us.dict"_s, u"en-us.lm.bin"_s}) {
        EXPECT_EQ(service.status(Need::SpeechRecognition), Status::Missing);
        QFile file(model.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(service.status(Need::SpeechRecognition), Status::Granted);

    EXPECT_EQ(service.status(Need::GlobalKeys), Status::Granted);
    // `display` is still true here, so a reachable X11 display does not outweigh a Wayland
    // session.
    wayland = true;
    EXPECT_EQ(service.status(Need::GlobalKeys), Status::NeedsX11Session);
    wayland = false;
    display = false;
    EXPECT_EQ(service.status(Need::GlobalKeys), Status::Missing);

    // the sound settings: fixed programs and arguments, the first one installed
    installed = {u"pavucontrol"_s};
    EXPECT_TRUE(service.grant(Need::Microphone).isEmpty());
    EXPECT_EQ(launched, (QList<std::pair<QString, QStringList>>{{u"gnome-control-center"_s, {u"sound"_s}},
                                                                {u"pavucontrol"_s, {}}}));
    installed.clear();
    EXPECT_FALSE(service.grant(Need::Microphone).isEmpty()); // nothing to open: the steps
    // Emptied so that the last check covers only the two grants below.
    launched.clear();
    EXPECT_TRUE(service.grant(Need::SpeechRecognition).contains(u"pocketsphinx-en-us"_s));
    EXPECT_TRUE(service.grant(Need::GlobalKeys).contains(u"X11"_s));
    EXPECT_TRUE(launched.isEmpty());
}
