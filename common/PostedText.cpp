#include "common/PostedText.h"

#include <cstring>
#include <unordered_set>

#include "platform/Lock.h"

namespace vexacast {

namespace {

struct Registry {
    platform::Lock lock;
    std::unordered_set<char*> texts;
};

Registry& Texts()
{
    static auto* registry = new Registry;  // outlives every thread that may still post
    return *registry;
}

}  // namespace

char* MakePostedText(const char* text, size_t length)
{
    char* copy = new char[length + 1];
    if (length > 0) {
        std::memcpy(copy, text, length);
    }
    copy[length] = '\0';
    Registry& registry = Texts();
    platform::LockGuard guard(registry.lock);
    registry.texts.insert(copy);
    return copy;
}

void ReleasePostedText(char* text)
{
    if (text == nullptr) {
        return;
    }
    Registry& registry = Texts();
    platform::LockGuard guard(registry.lock);
    if (registry.texts.erase(text) > 0) {
        delete[] text;
    }
}

void ReleaseAllPostedTexts()
{
    Registry& registry = Texts();
    platform::LockGuard guard(registry.lock);
    for (char* text : registry.texts) {
        delete[] text;
    }
    registry.texts.clear();
}

}  // namespace vexacast
