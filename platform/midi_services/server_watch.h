#pragma once

// Waiting for a JACK server to come back: nothing in JACK tells a program that a server has
// started, so a thread of its own asks twice a second until one answers, then sends the
// devices-changed notice (midi_services.h) and ends. Any thread.
namespace tembrix::midisys {

// Starts the watch, unless it runs already.
void watchForJackServer();
// Ends the watch (at once; the thread is joined). The program's end does it too.
void stopJackServerWatch();

}  // namespace tembrix::midisys
