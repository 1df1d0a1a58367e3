#pragma once

// The ALSA sequencer's announcements of clients and ports that start, end or change, heard by a
// client of our own ("Tembrix announcements", without ports) on a thread of its own, each sent on
// as the devices-changed notice (midi_services.h). Nothing happens where the sequencer cannot
// be opened. Any thread.
namespace tembrix::midisys {

// Starts hearing them, unless it is under way (or the sequencer is not there).
void hearAlsaAnnouncements();

}  // namespace tembrix::midisys
