// The shipped SCIM schema template: once deploy-azure has filled in the service principal's ids,
// it must be the synchronization schema that Microsoft Graph's schema upload takes.

#include "base/file_text.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/checks/json_strings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace scim_schema_test {
namespace {

using json = nlohmann::json;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The object of that name in the directory of that name, or null.
[[nodiscard]] const json* findObject(const json& schema, const std::string& directory, const std::string& object) {
    for (const auto& d : schema["directories"]) {
        if (d.value("name", "") != directory) continue;
        for (const auto& o : d["objects"]) {
            if (o.value("name", "") == object) return &o;
        }
    }
    return nullptr;
}

[[nodiscard]] std::set<std::string> attributeNames(const json& object) {
    std::set<std::string> names;
    for (const auto& attribute : object["attributes"]) names.insert(attribute.value("name", ""));
    return names;
}

TEST(ScimSchemaTemplate, IsASynchronizationSchemaOnceTheIdsAreFilledIn) {
    auto text = ReadFileText(testing::SourceDir() + "/share/quenda/templates/scim-schema.json");
    ASSERT_TRUE(text) << text.error().Text();
    ASSERT_NE(text->find("APP_SP_ID"), std::string::npos);
    ASSERT_NE(text->find("APP_SP_SCIM_IP"), std::string::npos);
    // In the order deploy-azure fills them in: a service principal's object id, then its first
    // service-principal name (the application id).
    const std::string spId = "5f1a2b3c-0d4e-4f50-8a61-72b3c4d5e6f7";
    const std::string scimId = "9e8d7c6b-5a49-4382-b716-05f4e3d2c1b0";
    replaceAll(*text, "APP_SP_ID", spId);
    replaceAll(*text, "APP_SP_SCIM_IP", scimId);

    const json schema = json::parse(*text, nullptr, false);
    ASSERT_FALSE(schema.is_discarded()) << "not JSON after the substitution";
    // Each placeholder stood alone in a string of its own, so each id is a whole value.
    std::set<std::string> strings;
    testing::ForEachJsonString(schema, [&](const std::string& s) { strings.insert(s); });
    EXPECT_TRUE(strings.contains(spId));
    EXPECT_TRUE(strings.contains(scimId));

    ASSERT_TRUE(schema["directories"].is_array());
    ASSERT_TRUE(schema["synchronizationRules"].is_array());
    ASSERT_FALSE(schema["synchronizationRules"].empty());
    // The upload replaces the whole schema: every name a rule uses must be defined in it.
    for (const auto& rule : schema["synchronizationRules"]) {
        SCOPED_TRACE(rule.value("name", "(a rule without a name)"));
        const std::string source = rule.value("sourceDirectoryName", "");
        const std::string target = rule.value("targetDirectoryName", "");
        ASSERT_FALSE(rule["objectMappings"].empty());
        for (const auto& mapping : rule["objectMappings"]) {
            const json* from = findObject(schema, source, mapping.value("sourceObjectName", ""));
            const json* to = findObject(schema, target, mapping.value("targetObjectName", ""));
            ASSERT_NE(from, nullptr) << mapping.value("sourceObjectName", "") << " is not an object of " << source;
            ASSERT_NE(to, nullptr) << mapping.value("targetObjectName", "") << " is not an object of " << target;
            const std::set<std::string> sourceAttributes = attributeNames(*from);
            const std::set<std::string> targetAttributes = attributeNames(*to);
            for (const auto& attribute : mapping["attributeMappings"]) {
                SCOPED_TRACE(attribute.dump());
                EXPECT_TRUE(targetAttributes.contains(attribute.value("targetAttributeName", "")));
                if (attribute["source"].value("type", "") == "Attribute") {
                    EXPECT_TRUE(sourceAttributes.contains(attribute["source"].value("name", "")));
                }
            }
        }
    }
}

}  // namespace
}  // namespace scim_schema_test
}  // namespace quenda
