#include "az/directory_lag.hpp"

#include "az/sandbox_settings.hpp"

namespace quenda::sandbox {

namespace {

constexpr const char* UnseenReads = "unseenReads";

}  // namespace

void MarkNew(nlohmann::json& object) {
    if (const int reads = LagReads(); reads > 0) object[UnseenReads] = reads;
}

bool StillUnseen(Call& call, nlohmann::json& object) {
    if (!object.is_object() || !object.contains(UnseenReads)) return false;
    const int left = object[UnseenReads].get<int>() - 1;
    if (left > 0) {
        object[UnseenReads] = left;
    } else {
        object.erase(UnseenReads);
    }
    call.KeepTenantChanges();
    return true;
}

}  // namespace quenda::sandbox
