// Programs that a test starts beside itself: they die with the test, and are stopped politely
// first when the test ends them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace radiotest {

// Runs argv in a child whose output goes to /dev/null; as root, optionally as another user. With
// output, the child's standard output comes to the pipe whose reading end is put there (closed by
// the caller), and its errors go where the test's go. -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> args, const char* user = nullptr, int* output = nullptr);
// SIGTERM, up to 2 s to end, then SIGKILL; reaps the child. Nothing for pid <= 0.
void Stop(pid_t pid);

}  // namespace radiotest
