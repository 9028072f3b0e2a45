/*
 * Fixes the exact JSON written for the record types and what the decoders take from an answer.
 * ToJson output is compared as a whole string, so a moved, missing or differently escaped member
 * shows up. A decoder returns a Value together with an optional Failure, and the tests look at
 * both, because one bad member does not stop the others from being filled.
 */
#include "vrx/structs.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quenda::vrx {
namespace {

TEST(RecordJsonTest, ActiveDirectoryEntryEveryMemberInOrder) {
    // Nothing is left out of an unset record: texts are written empty, numbers as 0 and the two
    // optional lists as null.
    ActiveDirectoryLDAPS empty;
    EXPECT_EQ(ToJson(empty),
              R"({"address":"","base_dn":"","bind_password":"","bind_user_id":"","name":"","protocol":"",)"
              R"("port":0,"timeout":0,"retries":0,"auth_port":0,"client_cert_based_user_search":"",)"
              R"("group_object_class":null,"page_size":0,"user_object_class":null})");

    // The values are given by position, so a field added or moved in the struct shifts what each
    // of them means here.
    ActiveDirectoryLDAPS full{"10.0.0.4", "DC=a,DC=b", "p\"w<", "CN=Ann,OU=AADDC Users,DC=a,DC=b", "a.b", "ldaps",
                              636, 10, 2, 1812, "", std::vector<std::string>{"qxgroup", "group"}, 1000,
                              std::vector<std::string>{}};
    // The list keeps its given order, with qxgroup before group, and a list that is set but empty
    // gives [] instead of null.
    EXPECT_EQ(ToJson(full),
              R"({"address":"10.0.0.4","base_dn":"DC=a,DC=b","bind_password":"p\"w\u003c",)"
              R"("bind_user_id":"CN=Ann,OU=AADDC Users,DC=a,DC=b","name":"a.b","protocol":"ldaps",)"
              R"("port":636,"timeout":10,"retries":2,"auth_port":1812,"client_cert_based_user_search":"",)"
              R"("group_object_class":["qxgroup","group"],"page_size":1000,"user_object_class":[]})");
}

TEST(RecordJsonTest, ExternalUserDomain) {
    struct Case {
        const char* name;
        ExternalLDAPUser input;
        std::string want;
    };
    const Case cases[] = {
        {"absent server list is null", ExternalLDAPUser{},
         R"({"auth_method":"","isdefault":false,"ldap_server":null,"name":"","read_only":false,"system":false})"},
        {"empty server list", ExternalLDAPUser{"", false, std::vector<std::string>{}, "", false, false},
         R"({"auth_method":"","isdefault":false,"ldap_server":[],"name":"","read_only":false,"system":false})"},
        {"three fields set, flags in place",
         ExternalLDAPUser{"http://h/auth/1", false, std::vector<std::string>{"http://h/ad/2"}, "a&b.com", false,
                          false},
         R"({"auth_method":"http://h/auth/1","isdefault":false,"ldap_server":["http://h/ad/2"],)"
         R"("name":"a\u0026b.com","read_only":false,"system":false})"},
        {"flags set", ExternalLDAPUser{"", true, std::nullopt, "", true, true},
         R"({"auth_method":"","isdefault":true,"ldap_server":null,"name":"","read_only":true,"system":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToJson(c.input), c.want);
    }
}

TEST(RecordJsonTest, UserCreationAlwaysWritesEveryMember) {
    UserCreation bare;
    bare.Name = "ann";
    // Comment can hold a value that has no JSON text, so ToJson may fail for this record and its
    // result is checked before use.
    auto text = ToJson(bare);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              R"({"name":"ann","enabled":false,"allow_sudo":false,"console_superuser":false,)"
              R"("allowed_to_login_in_shared":false,"engine_target":null,"local_admin":false,"superuser":false,)"
              R"("can_use_api":false,"comment":null,"auth_method":"","ldap_user":"","permissions":null})");

    UserCreation full = bare;
    full.Enabled = true;
    full.EngineTarget = std::vector<std::string>{"e1"};
    full.Comment = nlohmann::json::parse(R"({"b":1,"a":"x"})");
    full.AuthMethod = "ldap";
    full.LdapUser = "http://h/u/1";
    // Both the comment and this map are given with b first and written with a first. A key without
    // a list gives null, as does the unset second value of the Permission, granted_elements.
    full.Permissions = PermissionMap{
        {"b", std::vector<Permission>{{"dom", std::nullopt, "role"}}},
        {"a", std::nullopt},
    };
    text = ToJson(full);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              R"({"name":"ann","enabled":true,"allow_sudo":false,"console_superuser":false,)"
              R"("allowed_to_login_in_shared":false,"engine_target":["e1"],"local_admin":false,"superuser":false,)"
              R"("can_use_api":false,"comment":{"a":"x","b":1},"auth_method":"ldap","ldap_user":"http://h/u/1",)"
              R"("permissions":{"a":null,"b":[{"granted_domain_ref":"dom","granted_elements":null,"role_ref":"role"}]}})");
}

TEST(RecordJsonTest, UserDataEveryMemberInOrder) {
    UserData user;
    user.Key = -42;
    user.SystemKey = 7;
    // Set but empty gives {}, where the unset map of UserCreation gives null. In this record
    // permissions follows key instead of closing the object.
    user.Permissions = PermissionMap{};
    user.Comment = nlohmann::json("hi");
    auto text = ToJson(user);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              R"({"name":"","enabled":false,"allow_sudo":false,"console_superuser":false,)"
              R"("allowed_to_login_in_shared":false,"engine_target":null,"local_admin":false,"superuser":false,)"
              R"("can_use_api":false,"comment":"hi","auth_method":"","ldap_user":"","is_user_locked":false,)"
              R"("key":-42,"permissions":{},"read_only":false,"system":false,"system_key":7})");

    // Infinity has no JSON form, so the whole record fails instead of being written with a null
    // comment.
    user.Comment = nlohmann::json(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(ToJson(user).has_value());
}

TEST(RecordJsonTest, LdapUserReading) {
    // ready_only and read_only get opposite values, so the check on ReadyOnly shows which of them
    // is read.
    auto full = DecodeLDAPUser(
        R"({"days_left":3,"display_name":"Ann","key":9,"link":[{"rel":"self","href":"http://h/u/9"}],)"
        R"("name":"ann","ready_only":true,"read_only":false,"system":true,"unique_id":"u-9"})");
    EXPECT_FALSE(full.Failure.has_value());
    EXPECT_EQ(full.Value.DaysLeft, 3);
    EXPECT_EQ(full.Value.DisplayName, "Ann");
    EXPECT_EQ(full.Value.Key, 9);
    ASSERT_EQ(full.Value.Link.size(), 1u);
    EXPECT_EQ(full.Value.Link[0].at("href"), "http://h/u/9");
    EXPECT_EQ(full.Value.Name, "ann");
    EXPECT_TRUE(full.Value.ReadyOnly);
    EXPECT_TRUE(full.Value.System);
    EXPECT_EQ(full.Value.UniqueId, "u-9");

    // read_only is not the flag's member and is ignored.
    auto other = DecodeLDAPUser(R"({"read_only":true,"Display_Name":"Bo"} )");
    EXPECT_FALSE(other.Failure.has_value());
    EXPECT_FALSE(other.Value.ReadyOnly);
    EXPECT_EQ(other.Value.DisplayName, "Bo");

    // days_left and key both have the wrong kind, and the failure names the first. name and
    // system, which come after the bad days_left, are still filled, while DaysLeft keeps its 0.
    auto wrong = DecodeLDAPUser(R"({"days_left":"3","name":"ann","key":"x","system":true})");
    ASSERT_TRUE(wrong.Failure.has_value());
    EXPECT_NE(wrong.Failure->Text().find("days_left"), std::string::npos) << wrong.Failure->Text();
    EXPECT_EQ(wrong.Value.Name, "ann");
    EXPECT_TRUE(wrong.Value.System);
    EXPECT_EQ(wrong.Value.DaysLeft, 0);

    auto html = DecodeLDAPUser("<html></html>");
    EXPECT_TRUE(html.Failure.has_value());
    EXPECT_TRUE(html.Value.Name.empty());
    // A second value after the first is a failure here, whereas DecodeEntryPointStore below
    // ignores what follows.
    EXPECT_TRUE(DecodeLDAPUser(R"({"name":"a"} {})").Failure.has_value());
}

TEST(RecordJsonTest, EntryPointDocument) {
    // Text after the first value is ignored. The null counts as an entry with empty fields, so the
    // size is 3 and not 2.
    auto doc = DecodeEntryPointStore(
        R"({"entry_point":[{"rel":"logout","href":"http://h/logout"},{"Rel":"x","HREF":"http://h/x"},null]} trailing)");
    ASSERT_FALSE(doc.Failure.has_value()) << doc.Failure->Text();
    ASSERT_EQ(doc.Value.EntryPoint.size(), 3u);
    EXPECT_EQ(doc.Value.EntryPoint[0].Rel, "logout");
    EXPECT_EQ(doc.Value.EntryPoint[1].Href, "http://h/x");
    EXPECT_TRUE(doc.Value.EntryPoint[2].Rel.empty());

    // A number for rel, an object for the list and empty text each fail; a null list is accepted.
    EXPECT_TRUE(DecodeEntryPointStore(R"({"entry_point":[{"rel":1}]})").Failure.has_value());
    EXPECT_TRUE(DecodeEntryPointStore(R"({"entry_point":{}})").Failure.has_value());
    EXPECT_TRUE(DecodeEntryPointStore("").Failure.has_value());
    EXPECT_FALSE(DecodeEntryPointStore(R"({"entry_point":null})").Failure.has_value());
}

}  // namespace
}  // namespace quenda::vrx
