#pragma once
// Which proxy, if any, carries a request. libcurl reads only the lower-case http_proxy, so the
// choice is made here from both spellings and handed to libcurl explicitly.

#include <string>
#include <string_view>

namespace quenda::http {

// The proxy settings as the environment gives them; an unset variable reads as empty.
struct ProxyEnvironment {
    std::string httpProxy;   // http_proxy, else HTTP_PROXY
    std::string httpsProxy;  // https_proxy, else HTTPS_PROXY
    std::string noProxy;     // no_proxy, else NO_PROXY
};

[[nodiscard]] ProxyEnvironment ReadProxyEnvironment();

// The proxy for a request to scheme://host:port, or empty for a direct connection. host may be
// an IPv6 literal with or without brackets; port is the effective port (80 for plain http).
[[nodiscard]] std::string ChooseProxy(const ProxyEnvironment& environment, std::string_view scheme,
                                      std::string_view host, long port);

}  // namespace quenda::http
