#include "http/proxy_choice.hpp"

#include "base/ascii_case.hpp"

#include <charconv>
#include <cstdlib>

namespace quenda::http {

namespace {

std::string firstSet(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view stripBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

struct NoProxyEntry {
    std::string_view host;
    long port = 0;  // 0: any port
    bool valid = true;
};

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 literal (more than one colon).
NoProxyEntry parseEntry(std::string_view entry) {
    NoProxyEntry parsed;
    std::string_view portText;
    if (entry.front() == '[') {
        auto close = entry.find(']');
        if (close == std::string_view::npos) return {entry, 0, false};
        parsed.host = entry.substr(1, close - 1);
        std::string_view rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return {entry, 0, false};
            portText = rest.substr(1);
        }
    } else if (auto colon = entry.find(':'); colon != std::string_view::npos && entry.rfind(':') == colon) {
        parsed.host = entry.substr(0, colon);
        portText = entry.substr(colon + 1);
    } else {
        parsed.host = entry;
    }
    if (!portText.empty()) {
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), parsed.port);
        if (ec != std::errc() || end != portText.data() + portText.size()) return {entry, 0, false};
    }
    return parsed;
}

// A name matches itself and every name below it; a leading dot changes nothing.
bool hostMatches(std::string_view pattern, std::string_view host) {
    if (!pattern.empty() && pattern.front() == '.') pattern.remove_prefix(1);
    if (pattern.empty()) return false;
    std::string p = AsciiLower(pattern);
    std::string h = AsciiLower(host);
    if (h == p) return true;
    return h.size() > p.size() && h.ends_with(p) && h[h.size() - p.size() - 1] == '.';
}

bool excluded(std::string_view noProxy, std::string_view host, long port) {
    while (!noProxy.empty()) {
        auto comma = noProxy.find(',');
        std::string_view entry = trim(noProxy.substr(0, comma));
        noProxy = comma == std::string_view::npos ? std::string_view{} : noProxy.substr(comma + 1);
        if (entry.empty()) continue;
        if (entry == "*") return true;
        NoProxyEntry parsed = parseEntry(entry);
        if (!parsed.valid) continue;
        if (parsed.port != 0 && parsed.port != port) continue;
        if (hostMatches(parsed.host, host)) return true;
    }
    return false;
}

}  // namespace

ProxyEnvironment ReadProxyEnvironment() {
    return {
        .httpProxy = firstSet("http_proxy", "HTTP_PROXY"),
        .httpsProxy = firstSet("https_proxy", "HTTPS_PROXY"),
        .noProxy = firstSet("no_proxy", "NO_PROXY"),
    };
}

std::string ChooseProxy(const ProxyEnvironment& environment, std::string_view scheme, std::string_view host,
                        long port) {
    std::string lowerScheme = AsciiLower(scheme);
    const std::string* proxy = nullptr;
    if (lowerScheme == "http") proxy = &environment.httpProxy;
    if (lowerScheme == "https") proxy = &environment.httpsProxy;
    if (proxy == nullptr || proxy->empty()) return {};
    if (excluded(environment.noProxy, stripBrackets(host), port)) return {};
    return *proxy;
}

}  // namespace quenda::http
