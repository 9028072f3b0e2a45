#include "check/setting_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;

TEST(CheckDomainName, DnsNamesPassAndAnythingElseFails) {
    struct Case {
        const char* domain;
        Status want;
    };
    const Case cases[] = {
        {"aadds.example.com", Status::Ok},
        {"", Status::Fail},
        {"aadds..example.com", Status::Fail},
        {"-aadds.example.com", Status::Fail},
        {"aadds.example.com.", Status::Fail},
        {"aadds example.com", Status::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        const CheckResult result = CheckDomainName(c.domain);
        EXPECT_EQ(result.status, c.want);
        EXPECT_EQ(result.label, "DOMAIN_NAME");
        EXPECT_EQ(result.advice.empty(), c.want == Status::Ok);
    }
}

TEST(CheckPublicAddress, EitherFamilyPassesAndHostNamesFail) {
    struct Case {
        const char* address;
        Status want;
    };
    const Case cases[] = {
        {"203.0.113.7", Status::Ok},  {"2001:db8::7", Status::Ok},       {"", Status::Fail},
        {"vrx.example.com", Status::Fail}, {"203.0.113.256", Status::Fail}, {"203.0.113.7/32", Status::Fail},
        {" 203.0.113.7", Status::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CheckPublicAddress(c.address).status, c.want);
    }
}

TEST(CheckAddressPrefixes, EachPrefixThenWhetherTheSubnetLiesInside) {
    struct Case {
        const char* name;
        std::string vnet, subnet;
        std::vector<Status> want;  // vnet, subnet, then inside (when both parse)
    };
    const Case cases[] = {
        {"the defaults", "10.0.0.0/16", "10.0.0.0/24", {Status::Ok, Status::Ok, Status::Ok}},
        {"equal prefixes", "10.0.0.0/24", "10.0.0.0/24", {Status::Ok, Status::Ok, Status::Ok}},
        {"a later subnet", "10.0.0.0/16", "10.0.200.0/24", {Status::Ok, Status::Ok, Status::Ok}},
        {"outside", "10.0.0.0/16", "10.1.0.0/24", {Status::Ok, Status::Ok, Status::Fail}},
        {"wider than the network", "10.0.0.0/24", "10.0.0.0/16", {Status::Ok, Status::Ok, Status::Fail}},
        // Differs from the network only in the bit right after its length.
        {"just outside", "10.0.0.0/17", "10.0.128.0/24", {Status::Ok, Status::Ok, Status::Fail}},
        {"IPv6", "fd00::/48", "fd00:0:0:1::/64", {Status::Ok, Status::Ok, Status::Ok}},
        {"mixed families", "10.0.0.0/16", "fd00::/64", {Status::Ok, Status::Ok, Status::Fail}},
        {"host bits set", "10.0.0.1/16", "10.0.0.0/24", {Status::Warn, Status::Ok, Status::Ok}},
        {"no length", "10.0.0.0", "10.0.0.0/24", {Status::Fail, Status::Ok}},
        {"length too long", "10.0.0.0/16", "10.0.0.0/33", {Status::Ok, Status::Fail}},
        {"length not a number", "10.0.0.0/1x", "10.0.0.0/", {Status::Fail, Status::Fail}},
        {"empty", "", "", {Status::Fail, Status::Fail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CheckResult> results = CheckAddressPrefixes(c.vnet, c.subnet);
        std::vector<Status> got;
        for (const CheckResult& result : results) got.push_back(result.status);
        EXPECT_EQ(got, c.want);
        ASSERT_GE(results.size(), 2u);
        EXPECT_EQ(results[0].label, "DOMAIN_SERVICES_VNET_ADDRESS_PREFIX");
        EXPECT_EQ(results[1].label, "DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX");
    }
}

}  // namespace
}  // namespace quenda
