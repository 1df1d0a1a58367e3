#pragma once

// The service thread: the non-real-time helper of the process thread. It refills the block
// pools, frees the blocks handed back, and runs the tasks that the layers above register (the
// debug log writes the process thread's lines; the relay tells the dialog what happened in the
// cycle). It runs when woken, and at least every half second.
namespace tembrix::rt {

// Fills the pools and starts the thread once; later calls do nothing. Any thread but the
// process thread.
void startService();
// Real-time safe (posts a semaphore): the service runs soon. Before startService it does nothing.
void wakeService() noexcept;

using ServiceTask = void (*)(void* context);
// Registers a task run on every turn of the service; -1 when all slots are taken. Not on the
// process thread.
int addServiceTask(ServiceTask task, void* context);
// Once this returns, the task neither runs nor will run again.
void removeServiceTask(int id);
// One turn of the service on the calling thread (refill, then the tasks), for tests and for
// callers that need the process thread's work written now. Not on the process thread.
void runServiceTurn();
// True on the service thread itself (not on a thread that runs a turn through runServiceTurn).
bool onServiceThread() noexcept;

}  // namespace tembrix::rt
