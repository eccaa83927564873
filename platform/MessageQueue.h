// Thread message queues.
//
// Every thread gets a queue on first use (any call below made on that thread). Posting never
// blocks, never runs a procedure, and fails (false) when the target thread or window is gone.
// Messages from one poster arrive in the order posted. A queue dies with its thread.
#pragma once

#include <cstdint>

#include "platform/Event.h"
#include "platform/Types.h"

// Where the system's header defines these names as macros (Windows, through VexaCast.h), the
// platform's own functions keep their names.
#undef PostThreadMessage
#undef PeekMessage
#undef GetMessage

namespace vexacast::platform {

bool PostThreadMessage(ThreadId thread, uint32_t message, WParam wParam, LParam lParam);
// Posts kMsgQuit with the exit code to the calling thread's queue.
void PostQuitMessage(int exitCode);

// Looks at the calling thread's first queued message whose value lies in [minMessage, maxMessage]
// (0, 0: any). remove = false leaves it queued.
bool PeekMessage(Message* out, uint32_t minMessage, uint32_t maxMessage, bool remove);
// Waits without a limit for the next message and removes it. False when it is kMsgQuit.
bool GetMessage(Message* out);

enum class WaitResult { Event, Message, Timeout };
// Returns Event when `event` is set (consuming an auto-reset event; a null event counts as set),
// Message when a message was posted to the calling thread since it last peeked, got or waited,
// Timeout otherwise. The event is tested first.
WaitResult WaitForEventOrMessage(Event* event, uint32_t timeoutMs);
// Waits until a message is queued for the calling thread or the time-out passes; true if one is.
bool WaitForMessage(uint32_t timeoutMs);

}  // namespace vexacast::platform
