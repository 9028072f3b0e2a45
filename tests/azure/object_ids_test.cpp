#include "azure/object_ids.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace object_ids_test {
namespace {

constexpr const char* Sp = "5a4db0c5-0000-4000-8000-000000000001";

TEST(ObjectIds, ShapesAcceptOnlyWhatCannotChangeARequest) {
    struct Case {
        const char* name;
        IdShape shape;
        std::string id;
        bool want;
    };
    const Case cases[] = {
        {"a GUID", IdShape::Object, Sp, true},
        {"upper-case hex", IdShape::Object, "5A4DB0C5-ABCD-4000-8000-00000000000F", true},
        {"empty: the whole collection", IdShape::Object, "", false},
        {"a path after the GUID", IdShape::Object, std::string(Sp) + "/../../applications/" + Sp + "?x=1", false},
        {"two ids on two lines", IdShape::Object, std::string(Sp) + "\n" + Sp, false},
        {"two ids run together", IdShape::Object, std::string(Sp) + Sp, false},
        {"a digit short", IdShape::Object, "5a4db0c5-0000-4000-8000-00000000001", false},
        {"a group too long", IdShape::Object, "5a4db0c50-000-4000-8000-000000000001", false},
        {"no dashes", IdShape::Object, "5a4db0c5000040008000000000000001", false},
        {"a letter beyond f", IdShape::Object, "5a4db0c5-0000-4000-8000-00000000000g", false},
        {"braces", IdShape::Object, std::string("{") + Sp + "}", false},
        {"a blank after it", IdShape::Object, std::string(Sp) + " ", false},
        {"a job id of the tenant", IdShape::SynchronizationJob,
         "scim.7928d5b574424e2c9ba5d9c4f0f7cb33.f2e1a7c0-0000-4000-8000-000000000001", true},
        {"a job id with an underscore", IdShape::SynchronizationJob, "Box_Out-Delta.1.2", true},
        {"an empty job id", IdShape::SynchronizationJob, "", false},
        {"a job id with a path", IdShape::SynchronizationJob, "../../applications", false},
        {"a job id with a query", IdShape::SynchronizationJob, "scim.1.2?x=1", false},
        {"a job id of a name that is an address", IdShape::SynchronizationJob, "scim.1.https://app.example/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasIdShape(c.shape, c.id), c.want);
    }
}

TEST(ObjectIds, ABadIdIsQuotedWithWhereItCameFrom) {
    Result<std::string> good = CheckedId(IdShape::Object, Sp, "the id of the group 'G'", "printed by az x");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, Sp);

    // A line feed, an escape and a bell from outside stay escapes in one line.
    Result<std::string> bad =
        CheckedId(IdShape::Object, "a\n\x1b[2J\a/..", "the id of the group 'G'", "printed by az ad group list");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().Text(),
              R"(the id of the group 'G' is not a GUID: "a\n\u001b[2J\u0007/.." (printed by az ad group list))");

    Result<std::string> job = CheckedId(IdShape::SynchronizationJob, "scim.1.a/b", "the job id", "made here");
    ASSERT_FALSE(job.has_value());
    EXPECT_EQ(job.error().Text(), R"(the job id is not a synchronization job's id (letters, digits, '.', '-', '_'): )"
                                  R"("scim.1.a/b" (made here))");
}

}  // namespace
}  // namespace object_ids_test
}  // namespace quenda
