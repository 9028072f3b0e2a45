#include "check/setting_checks.hpp"

#include "cert/dns_name.hpp"
#include "base/json_text.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <tuple>

namespace quenda {
namespace {

constexpr const char* DomainKey = "DOMAIN_NAME";
constexpr const char* AddressKey = "NGINX_PUBLIC_IP_ADDRESS";
constexpr const char* VnetPrefixKey = "DOMAIN_SERVICES_VNET_ADDRESS_PREFIX";
constexpr const char* SubnetPrefixKey = "DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX";

// An address of either family as its bytes (4 or 16 of them used), and the prefix length.
struct Prefix {
    int family = AF_INET;
    std::array<unsigned char, 16> bytes{};
    int length = 0;
};

[[nodiscard]] std::optional<Prefix> parsePrefix(const std::string& text) {
    auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    Prefix prefix;
    const std::string address = text.substr(0, slash);
    if (::inet_pton(AF_INET, address.c_str(), prefix.bytes.data()) == 1) {
        prefix.family = AF_INET;
    } else if (::inet_pton(AF_INET6, address.c_str(), prefix.bytes.data()) == 1) {
        prefix.family = AF_INET6;
    } else {
        return std::nullopt;
    }
    const char* first = text.data() + slash + 1;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, prefix.length);
    const int maxLength = prefix.family == AF_INET ? 32 : 128;
    if (first == last || error != std::errc() || end != last || prefix.length < 0 || prefix.length > maxLength) {
        return std::nullopt;
    }
    return prefix;
}

// Whether the first bits bits of a and b agree.
[[nodiscard]] bool sameLeadingBits(const Prefix& a, const Prefix& b, int bits) {
    for (int i = 0; i < bits; ++i) {
        const int mask = 0x80 >> (i % 8);
        if ((a.bytes[static_cast<std::size_t>(i / 8)] & mask) != (b.bytes[static_cast<std::size_t>(i / 8)] & mask)) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool hostBitsClear(const Prefix& prefix) {
    const int width = prefix.family == AF_INET ? 32 : 128;
    for (int i = prefix.length; i < width; ++i) {
        if ((prefix.bytes[static_cast<std::size_t>(i / 8)] & (0x80 >> (i % 8))) != 0) return false;
    }
    return true;
}

}  // namespace

CheckResult CheckDomainName(const std::string& domain) {
    if (domain.empty()) return CheckFail(DomainKey, "is not set", "set it to the managed domain's DNS name");
    if (!IsDnsName(domain)) {
        return CheckFail(DomainKey, JsonQuote(domain) + " is not a DNS name",
                         "use labels of letters, digits and hyphens joined by dots (aadds.contoso.com)");
    }
    return CheckOk(DomainKey, JsonQuote(domain) + " is a DNS name");
}

CheckResult CheckPublicAddress(const std::string& address) {
    if (address.empty()) return CheckFail(AddressKey, "is not set", "set it to the management server's public address");
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
        return CheckOk(AddressKey, JsonQuote(address) + " is an IPv4 address");
    }
    if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
        return CheckOk(AddressKey, JsonQuote(address) + " is an IPv6 address");
    }
    return CheckFail(AddressKey, JsonQuote(address) + " is not an IP address",
                     "give the management server's public IPv4 or IPv6 address, not a host name");
}

std::vector<CheckResult> CheckAddressPrefixes(const std::string& vnetPrefix, const std::string& subnetPrefix) {
    std::vector<CheckResult> results;
    const auto vnet = parsePrefix(vnetPrefix);
    const auto subnet = parsePrefix(subnetPrefix);
    for (const auto& [key, text, parsed] : {std::tuple{VnetPrefixKey, &vnetPrefix, &vnet},
                                            std::tuple{SubnetPrefixKey, &subnetPrefix, &subnet}}) {
        if (!*parsed) {
            results.push_back(CheckFail(key, JsonQuote(*text) + " is not an address prefix",
                                        "write it as address/length, such as 10.0.0.0/16"));
        } else if (!hostBitsClear(**parsed)) {
            results.push_back(CheckWarn(key, JsonQuote(*text) + " has bits set past its length",
                                        "give the network's first address, as Azure lists it"));
        } else {
            results.push_back(CheckOk(key, JsonQuote(*text) + " is an address prefix"));
        }
    }
    if (!vnet || !subnet) return results;
    const std::string pair = JsonQuote(subnetPrefix) + " in " + JsonQuote(vnetPrefix);
    if (vnet->family != subnet->family || subnet->length < vnet->length ||
        !sameLeadingBits(*vnet, *subnet, vnet->length)) {
        results.push_back(CheckFail("subnet inside the virtual network", pair + ": it lies outside",
                                    "choose a subnet prefix within " + JsonQuote(vnetPrefix)));
    } else {
        results.push_back(CheckOk("subnet inside the virtual network", pair));
    }
    return results;
}

}  // namespace quenda
