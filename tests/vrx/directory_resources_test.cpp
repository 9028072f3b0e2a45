#include "vrx/vrx.hpp"

#include "support/fakes/fake_vrx_server.hpp"

#include <gtest/gtest.h>

namespace quenda::vrx {
namespace {

using testing::Answer;
using testing::FakeVrxServer;

enum class Lookup { Ldap, ActiveDirectory, Domain };

Result<StringMap> lookUp(const Vrx& vrx, Lookup which, const std::string& name) {
    switch (which) {
        case Lookup::Ldap: return vrx.FindExternalLdap();
        case Lookup::ActiveDirectory: return vrx.FindExternalActiveDirectory(name);
        case Lookup::Domain: return vrx.ExternalLdapDomain(name);
    }
    return Fail("unreachable");
}

TEST(DirectoryLookupTest, FindsTheFirstElementByExactName) {
    struct Case {
        const char* name;
        Lookup which;
        std::string path;
        std::string sought;
        Answer answer;
        std::optional<StringMap> want;
        std::string wantError;
    };
    const Case cases[] = {
        {"first of two matches", Lookup::Ldap, "/rest/authentication_service", "",
         {200, R"({"result":[{"name":"Other"},{"name":"LDAP Authentication","href":"h1"},)"
               R"({"name":"LDAP Authentication","href":"h2"}]})", {}},
         StringMap{{"name", "LDAP Authentication"}, {"href", "h1"}}, ""},
        {"letter case counts", Lookup::Ldap, "/rest/authentication_service", "",
         {200, R"({"result":[{"name":"ldap authentication","href":"h1"}]})", {}}, std::nullopt,
         "no LDAP service found"},
        {"empty name matches an element without name", Lookup::ActiveDirectory, "/rest/active_directory_server", "",
         {200, R"({"result":[{"name":"a.b"},{"href":"h2"},{"name":""}]})", {}}, StringMap{{"href", "h2"}}, ""},
        {"result null", Lookup::ActiveDirectory, "/rest/active_directory_server", "a.b", {200, R"({"result":null})", {}},
         std::nullopt, "no LDAP Domain found"},
        {"result absent", Lookup::Domain, "/rest/external_ldap_user_domain", "a.b", {200, R"({"other":[]})", {}},
         std::nullopt, "no LDAP Domain found"},
        {"status 500 with a match still matches", Lookup::Domain, "/rest/external_ldap_user_domain", "a.b",
         {500, R"({"result":[{"name":"a.b","href":"h3"}]})", {}}, StringMap{{"name", "a.b"}, {"href", "h3"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", c.path, c.answer);
        auto got = lookUp(server.SignedIn(), c.which, c.sought);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        EXPECT_TRUE(requests[0].body.empty());
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().Text(), c.wantError);
            EXPECT_EQ(got.error().GetKind(), Error::Kind::Stack);
            EXPECT_TRUE(IsNotFound(got.error()));
        }
    }
}

TEST(DirectoryLookupTest, UndecodableAnswersAndMissingEntryPoints) {
    FakeVrxServer server;
    for (const char* body : {R"({"result":[{"name":"LDAP Authentication"}],"count":2})", "<html>502</html>", ""}) {
        SCOPED_TRACE(body);
        server.Script("GET", "/rest/authentication_service", Answer{200, body, {}});
        auto got = server.SignedIn().FindExternalLdap();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().GetKind(), Error::Kind::Plain);
        EXPECT_NE(got.error().Text(), "no LDAP service found");
        EXPECT_FALSE(IsNotFound(got.error()));
    }
    // Nobody signed in: no entry point, an empty address, nothing sent.
    const size_t sent = server.Requests().size();
    auto got = server.MakeVrx().FindExternalActiveDirectory("a.b");
    ASSERT_FALSE(got.has_value());
    EXPECT_FALSE(IsNotFound(got.error())) << "a list never read is not one without the name";
    EXPECT_EQ(server.Requests().size(), sent);
}

TEST(DirectoryEntryReadTest, TheAddressOfTheEntryAtItsHref) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> want;
        std::string wantError;  // with "<href>" for the entry's href
    };
    const Case cases[] = {
        {"address", {200, R"({"name":"a.b","address":"ldaps.a.b","port":636})", {}}, "ldaps.a.b", ""},
        {"empty address", {200, R"({"address":""})", {}}, "", ""},
        {"other status", {404, R"({"address":"ldaps.a.b"})", {}}, std::nullopt, "reading \"<href>\" answered 404"},
        {"no address", {200, R"({"name":"a.b"})", {}}, std::nullopt, "the entry \"<href>\" holds no address"},
        {"address not text", {200, R"({"address":["ldaps.a.b"]})", {}}, std::nullopt,
         "the entry \"<href>\" holds no address"},
        {"not an object", {200, R"(["ldaps.a.b"])", {}}, std::nullopt, "the entry \"<href>\" holds no address"},
        {"not JSON", {200, "<html>", {}}, std::nullopt, "the entry \"<href>\" holds no address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", "/ad/7", c.answer);
        const std::string href = server.Url("/ad/7");
        auto got = server.SignedIn().ActiveDirectoryServerAddress(href);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            std::string want = c.wantError;
            want.replace(want.find("<href>"), 6, href);
            EXPECT_EQ(got.error().Text(), want);
        }
    }
}

TEST(DirectoryEntryReadTest, APlainHttpHrefUnderHttpsIsRefusedUnsent) {
    FakeVrxServer server;
    server.Script("GET", "/ad/7", Answer{200, R"({"address":"ldaps.a.b"})", {}});
    Vrx session = server.SignedIn();
    session.Scheme = "https";
    const std::string href = server.Url("/ad/7");
    auto got = session.ActiveDirectoryServerAddress(href);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "the server names the entry \"" + href + "\", not an https address");
    EXPECT_EQ(got.error().Code(), VrxFailure::PlainHttpRefused);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(DirectoryEntryReadTest, TheUserDomainAtItsHref) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<ExternalLDAPUser> want;
        std::string wantError;  // with "<href>" for the domain's href
    };
    const Case cases[] = {
        {"as created, members of the server's own ignored",
         {200, R"({"auth_method":"/auth/2","isdefault":true,"ldap_server":["/ad/7","/ad/8"],"name":"a.b",)"
               R"("read_only":false,"system":false,"key":9,"href":"/ud/9"})", {}},
         ExternalLDAPUser{"/auth/2", true, std::vector<std::string>{"/ad/7", "/ad/8"}, "a.b", false, false}, ""},
        // Read as every answer is: a member's name in another letter case, null as absent.
        {"names in other case, null servers",
         {200, R"({"Auth_Method":"/auth/2","ldap_server":null,"NAME":"a.b"})", {}},
         ExternalLDAPUser{"/auth/2", false, std::nullopt, "a.b", false, false}, ""},
        {"other status", {404, R"({"name":"a.b"})", {}}, std::nullopt, "reading \"<href>\" answered 404"},
        {"a server that is not text", {200, R"({"ldap_server":["/ad/7",7]})", {}}, std::nullopt,
         "reading \"<href>\": cannot decode the member \"ldap_server\": it is a number, expected a list of strings"},
        {"servers not a list", {200, R"({"ldap_server":"/ad/7"})", {}}, std::nullopt,
         "reading \"<href>\": cannot decode the member \"ldap_server\": it is a string, expected a list"},
        {"not JSON", {200, "<html>", {}}, std::nullopt,
         "reading \"<href>\": the answer is not well-formed JSON (at byte 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", "/ud/9", c.answer);
        const std::string href = server.Url("/ud/9");
        auto got = server.SignedIn().ExternalLdapDomainAt(href);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(ToJson(*got), ToJson(*c.want));
        } else {
            ASSERT_FALSE(got.has_value());
            std::string want = c.wantError;
            want.replace(want.find("<href>"), 6, href);
            EXPECT_EQ(got.error().Text(), want);
        }
    }
}

TEST(DirectoryCreateTest, ActiveDirectoryEntryIsPostedWithItsExactJson) {
    FakeVrxServer server;
    server.Script("POST", "/rest/active_directory_server", Answer{201, R"({"href":"x"})", {}});
    ActiveDirectoryLDAPS record{"10.0.0.4", "DC=a,DC=b", "pw&1", "CN=Ann,OU=AADDC Users,DC=a,DC=b", "a.b", "ldaps",
                                636, 10, 2, 1812, "",
                                std::vector<std::string>{"qxgroup", "organizationalUnit", "organization",
                                                         "groupOfNames", "group", "country"},
                                1000, std::vector<std::string>{"qxuser", "person", "organizationalPerson",
                                                               "inetOrgPerson"}};
    auto exchange = server.SignedIn().CreateActiveDirectoryLdap(record);
    ASSERT_FALSE(exchange.error.has_value()) << exchange.error->Text();
    ASSERT_TRUE(exchange.response.has_value());
    EXPECT_EQ(exchange.response->status, 201);
    EXPECT_EQ(exchange.response->body, R"({"href":"x"})");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string want =
        R"({"address":"10.0.0.4","base_dn":"DC=a,DC=b","bind_password":"pw\u00261",)"
        R"("bind_user_id":"CN=Ann,OU=AADDC Users,DC=a,DC=b","name":"a.b","protocol":"ldaps","port":636,)"
        R"("timeout":10,"retries":2,"auth_port":1812,"client_cert_based_user_search":"",)"
        R"("group_object_class":["qxgroup","organizationalUnit","organization","groupOfNames","group","country"],)"
        R"("page_size":1000,"user_object_class":["qxuser","person","organizationalPerson","inetOrgPerson"]})";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, want);
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(want.size()));
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
}

TEST(DirectoryCreateTest, ExternalUserDomainAndAnyStatusIsReturned) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> servers;
        int status;
        std::string wantBody;
    };
    const Case cases[] = {
        {"absent list", std::nullopt, 400,
         R"({"auth_method":"http://h/a","isdefault":true,"ldap_server":null,"name":"a.b","read_only":false,"system":false})"},
        {"empty list", std::vector<std::string>{}, 201,
         R"({"auth_method":"http://h/a","isdefault":true,"ldap_server":[],"name":"a.b","read_only":false,"system":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("POST", "/rest/external_ldap_user_domain", Answer{c.status, "answer", {}});
        auto exchange = server.SignedIn().CreateLdapExternalUser(
            ExternalLDAPUser{"http://h/a", true, c.servers, "a.b", false, false});
        ASSERT_FALSE(exchange.error.has_value());
        EXPECT_EQ(exchange.response->status, c.status);
        EXPECT_EQ(exchange.response->body, "answer");
        EXPECT_EQ(server.Requests().at(0).body, c.wantBody);
    }
}

TEST(DirectoryCreateTest, FailuresComeBackUnchanged) {
    FakeVrxServer server;
    // No entry point: an empty address, which fails for want of a scheme.
    auto missing = server.MakeVrx().CreateActiveDirectoryLdap(ActiveDirectoryLDAPS{});
    EXPECT_FALSE(missing.response.has_value());
    ASSERT_TRUE(missing.error.has_value());

    Vrx bad = server.SignedIn();
    (*bad.EntryPoints)["external_ldap_user_domain"] = "http://127.0.0.1:port/x";
    auto generated = bad.CreateLdapExternalUser(ExternalLDAPUser{});
    ASSERT_TRUE(generated.error.has_value());
    EXPECT_EQ(generated.error->Text(), "failed in generating a http request");
    EXPECT_TRUE(server.Requests().empty());

    // A redirect loop gives the last redirect response together with the error.
    server.Script("POST", "/rest/active_directory_server",
                  Answer{308, "", {{"Location", server.Url("/rest/active_directory_server")}}});
    ActiveDirectoryLDAPS secret;
    secret.BindPassword = "bind-secret";
    auto loop = server.SignedIn().CreateActiveDirectoryLdap(secret);
    ASSERT_TRUE(loop.error.has_value());
    ASSERT_TRUE(loop.response.has_value());
    EXPECT_EQ(loop.response->status, 308);
    EXPECT_EQ(loop.error->Text().find("bind-secret"), std::string::npos);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 10u);
    // 308 keeps the method and the body on every hop.
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().body, ToJson(secret));
}

}  // namespace
}  // namespace quenda::vrx
