// nginx from the system for one test, on free loopback ports, serving what its user writes into
// its configuration's http block. It has a prefix folder of its own for its logs and temporary
// files, logs no requests, and is killed on destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/Media.h"

namespace radiotest {

class Nginx {
public:
    // The http block's content (types, servers) for the ports, or false with the reason why not.
    using Config = std::function<bool(const std::vector<uint16_t>& ports, std::string* http, std::string* error)>;

    Nginx() = default;
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    // Picks portCount free ports and starts nginx with the config for them; true once every port
    // accepts connections. The ports are picked before nginx binds them: another test may take one
    // in between, and then nginx is started again on others, three times at most.
    bool Start(size_t portCount, const Config& config, std::string* error);
    const std::vector<uint16_t>& ports() const { return ports_; }

private:
    bool StartOnce(size_t portCount, const Config& config, std::string* error);

    media::TempDir dir_;
    pid_t pid_ = -1;
    std::vector<uint16_t> ports_;
};

// Accepts a connection on the loopback port now.
bool Accepts(uint16_t port);

}  // namespace radiotest
