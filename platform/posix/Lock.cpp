#include "platform/Lock.h"

#include <mutex>

namespace vexacast::platform {

struct Lock::State {
    std::recursive_mutex mutex;
};

Lock::Lock() : state_(std::make_unique<State>()) {}

Lock::~Lock() = default;

void Lock::Enter()
{
    state_->mutex.lock();
}

void Lock::Leave()
{
    state_->mutex.unlock();
}

}  // namespace vexacast::platform
