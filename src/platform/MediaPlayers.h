#pragma once

// The desktop's media players, paused while the user speaks a command.
class MediaPlayers
{
public:
    virtual ~MediaPlayers() = default;

    // Pauses the players that are playing right now and remembers them; true when
    // it paused at least one. Answers false, pausing nothing, when none plays.
    virtual bool pausePlaying() = 0;
    // Resumes exactly the players the last pausePlaying paused, and forgets them.
    // A player the user has paused or closed meanwhile is left alone.
    virtual void resumePaused() = 0;
};
