#include "platform/posix/LibraryHold.h"

#include <atomic>

namespace vexacast::platform::posix {
namespace {

std::atomic<int> heldBy{0};

// A thread-local object with a destructor: the C library does not unmap a shared object while a
// thread still has such a destructor of it to run, and runs it from its own code after the
// thread's routine has returned, so no code of ours runs after the hold ends.
struct Hold {
    Hold() { heldBy.fetch_add(1); }
    ~Hold() { heldBy.fetch_sub(1); }
};

}  // namespace

void HoldLibraryWhileThreadLives()
{
    thread_local Hold hold;
    static_cast<void>(hold);
}

}  // namespace vexacast::platform::posix
