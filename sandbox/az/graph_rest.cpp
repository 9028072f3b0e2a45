#include "az/graph_rest.hpp"

#include <fmt/format.h>

namespace quenda::sandbox {

using json = nlohmann::json;

int Rest(Call& call) {
    const std::string method = call.Get("--method");
    const std::string url = call.Get("--url");
    const std::string marker = "/v1.0/servicePrincipals/";
    const auto at = url.find(marker);
    if (at == std::string::npos || (call.Has("--resource") && !url.starts_with(call.Get("--resource")))) {
        return Call::Fail(fmt::format("Not Found({{\"error\":{{\"code\":\"Request_ResourceNotFound\",\"message\":"
                                      "\"the sandbox serves no {}\"}}}})",
                                      url));
    }
    const std::string id = url.substr(at + marker.size());
    json* sp = FindBy(call.Doc()["servicePrincipals"], "id", id);
    if (sp == nullptr) {
        return Call::Fail(fmt::format("Not Found({{\"error\":{{\"code\":\"Request_ResourceNotFound\",\"message\":"
                                      "\"Resource '{}' does not exist or one of its queried reference-property "
                                      "objects are not present.\"}}}})",
                                      id));
    }
    if (method == "GET" || method == "get") {
        json body = {{"id", (*sp)["id"]}, {"appId", (*sp)["appId"]}, {"displayName", (*sp)["displayName"]},
                     {"servicePrincipalNames", (*sp)["servicePrincipalNames"]}, {"tags", (*sp)["tags"]}};
        return call.Emit(body);
    }
    if (method == "PATCH" || method == "patch") {
        json body = json::parse(call.Get("--body"), nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            return Call::Fail("Bad Request({\"error\":{\"code\":\"BadRequest\",\"message\":\"Unable to read JSON "
                              "request payload.\"}})");
        }
        if (body.contains("tags")) {
            if (!body["tags"].is_array()) {
                return Call::Fail("Bad Request({\"error\":{\"code\":\"BadRequest\",\"message\":\"Invalid value for "
                                  "tags.\"}})");
            }
            (*sp)["tags"] = body["tags"];
        }
        return 0;  // 204: az rest prints nothing
    }
    return Call::Fail(fmt::format("the sandbox answers GET and PATCH only, not {}", method));
}

}  // namespace quenda::sandbox
