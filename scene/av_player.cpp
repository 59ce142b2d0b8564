/*
 * Drops one use of the player; the last release stops playback and quits SDL once.
 */
#include "scene/av_player.h"

#include <SDL.h>

bool CAVPlayer::Release()
{
    sub_ref();
    if (useCount_ > 0 || shutDown_)
        return false;
    stopRequested_ = true;
    SDL_Quit();
    shutDown_ = true;
    return true;
}
