#pragma once
// The local server of the sandbox (sandbox/server/), under the name the tests know it by.

#include "server/local_http_server.hpp"

namespace quenda::testing {

using sandbox::LocalHttpServer;
using sandbox::RecordedRequest;

}  // namespace quenda::testing
