// The status number of a server's reply, read one way wherever a reply is judged: the stream's
// receiver, the callback window and the channel directory.
#pragma once

namespace vexacast {

// The second word of the reply's first line as a number ("HTTP/1.0 404 ...", "ICY 200 OK").
// False when there is none, or the reply is null. Pure; any thread.
bool ParseStatusLine(const char* reply, int* status);

}  // namespace vexacast
