#pragma once

#include "platform/MediaPlayers.h"

#include <QStringList>

// Media players as a test sets them: `playing` says whether one plays.
class FakeMediaPlayers final : public MediaPlayers
{
public:
    bool pausePlaying() override
    {
        calls << QStringLiteral("pause");
        if (!playing)
            return false;
        playing = false;
        paused = true;
        return true;
    }
    void resumePaused() override
    {
        calls << QStringLiteral("resume");
        if (paused)
            playing = true;
        paused = false;
    }

    int count(const QString& call) const { return int(calls.count(call)); }

    bool playing = false;
    bool paused = false;
    QStringList calls; // "pause", "resume", in order
};
