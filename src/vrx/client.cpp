#include "vrx/client.hpp"

#include "http/extra_ca_certificates.hpp"

#include <mutex>

namespace quenda::vrx {

namespace {

// Guards clientShare: who reads it and who replaces it. Exchanges run outside the lock.
std::mutex clientMutex;
std::shared_ptr<http::Client> clientShare;

http::Options clientOptions(std::string extraCaFile, std::function<bool()> shouldStop, int stopFd) {
    http::Options options;
    options.maxRedirects = 10;
    options.acceptEncoding = true;
    options.extraCaFile = std::move(extraCaFile);
    options.shouldStop = std::move(shouldStop);
    options.stopFd = stopFd;
    return options;
}

}  // namespace

std::shared_ptr<http::Client> ClientInstance() {
    std::lock_guard lock(clientMutex);
    if (!clientShare) clientShare = std::make_shared<http::Client>(clientOptions({}, {}, -1));
    return clientShare;
}

Result<> ConfigureClient(std::string extraCaFile, std::function<bool()> shouldStop, int stopFd) {
    // The client loads the file again for each exchange; a typo found only then would surface as
    // a failed exchange.
    if (!extraCaFile.empty()) TRY(http::ExtraCaCertificates::Load(extraCaFile));
    auto fresh = std::make_shared<http::Client>(clientOptions(std::move(extraCaFile), std::move(shouldStop), stopFd));
    std::lock_guard lock(clientMutex);
    clientShare = std::move(fresh);
    return {};
}

void resetClientForTest() {
    std::lock_guard lock(clientMutex);
    clientShare.reset();
}

}  // namespace quenda::vrx
