#include "server/vrx_server.hpp"

#include "state_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <regex>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// The relations of the entry-point document, and the element kinds behind them.
const std::vector<std::string> ElementKinds = {"admin_user", "authentication_service", "active_directory_server",
                                               "external_ldap_user_domain"};
// Members that are secrets: the simulation keeps them out of every answer and of its state file.
const std::vector<std::string> SecretMembers = {"bind_password", "password"};

Answer message(int status, const std::string& text) {
    return JsonAnswer(status, {{"status", status}, {"message", text}, {"details", json::array({text})}});
}

std::string etagOf(const json& element) { return fmt::format("\"{}\"", element.value("revision", 0)); }

json withoutSecrets(json element) {
    for (const auto& member : SecretMembers) {
        if (element.contains(member)) element[member] = "*****";
    }
    element.erase("revision");
    return element;
}

}  // namespace

VrxServer::VrxServer(VrxServerOptions options) : options_(std::move(options)), graph_(graphOptions()) { start(); }

VrxServer::VrxServer(VrxServerOptions options, const std::string& certificateFile, const std::string& keyFile)
    : options_(std::move(options)), server_(certificateFile, keyFile), graph_(graphOptions()) {
    start();
}

void VrxServer::Script(const std::string& method, const std::string& path, Answer answer) {
    ScriptInTurn(method, path, {std::move(answer)});
}

void VrxServer::ScriptInTurn(const std::string& method, const std::string& path, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    if (answers.empty()) {
        answers_.erase({method, path});
        return;
    }
    answers_[{method, path}] = Scripted{std::move(answers), 0};
}

void VrxServer::OnRequest(std::function<void(const httplib::Request&)> hook) {
    std::lock_guard lock(mutex_);
    requestHook_ = std::move(hook);
}

void VrxServer::start() {
    if (options_.mode == VrxMode::Stateful) {
        // The simulated server's own authentication services, present from the start.
        for (const char* name : {"LDAP Authentication", "User password", "RADIUS Authentication"}) {
            elements_["authentication_service"].push_back({{"key", nextKey_++}, {"name", name}, {"revision", 1}});
        }
    }
    std::vector<const char*> methods = {"GET", "POST", "PUT"};
    if (options_.mode == VrxMode::Stateful) methods.push_back("DELETE");
    for (const char* method : methods) {
        server_.On(method, ".*", [this, method](const httplib::Request& req, httplib::Response& res) {
            Answer answer{404, "not scripted", {}};
            bool scripted = false;
            std::function<void(const httplib::Request&)> hook;
            {
                std::lock_guard lock(mutex_);
                auto it = answers_.find({method, req.path});
                if (it != answers_.end()) {
                    Scripted& script = it->second;
                    answer = script.turns[std::min(script.next, script.turns.size() - 1)];
                    ++script.next;
                    scripted = true;
                }
                hook = requestHook_;
            }
            if (!scripted && options_.mode == VrxMode::Stateful) answer = simulate(req);
            if (hook) hook(req);
            res.status = answer.status;
            for (const auto& [name, value] : answer.headers) res.headers.emplace(name, value);
            // A large answer is sent as it stands, as a server streaming a file does: compressing
            // tens of megabytes would cost the test more than the client's whole work. A provider
            // that stops early makes the server close the connection there.
            const std::size_t length = answer.body.size();
            if (answer.dropAfter < length || length > (1u << 20)) {
                if (answer.dropAfter < length) answer.body.resize(answer.dropAfter);
                auto sent = std::make_shared<std::string>(std::move(answer.body));
                res.set_content_provider(length, "application/json",
                                         [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset >= sent->size()) return false;
                                             return sink.write(sent->data() + offset, sent->size() - offset);
                                         });
                return;
            }
            res.set_content(answer.body, "application/json");
        });
    }
    if (options_.mode == VrxMode::Stateful) saveLocked();  // no worker runs yet
    server_.Start();
}

std::string VrxServer::href(const std::string& path) const { return server_.Url("/" + options_.apiVersion + path); }

bool VrxServer::signedIn(const httplib::Request& request) const {
    // The Cookie header may carry several name=value pairs separated by "; ".
    const std::string header = request.get_header_value("Cookie");
    std::size_t at = 0;
    while (at <= header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.erase(0, 1);
        if (sessions_.contains(pair)) return true;
        at = end + 1;
    }
    return false;
}

Answer VrxServer::simulate(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    if (GraphStandIn::Serves(request.path)) {
        auto reply = graph_.Serve(request);
        if (reply.jobsChanged) saveLocked();
        return reply.answer;
    }
    const std::string base = "/" + options_.apiVersion;
    if (request.method == "POST" && request.path == base + "/login") {
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return message(400, "the sign-in body is not a JSON object");
        if (!options_.accessKey.empty() && body.value("authenticationkey", json()) != options_.accessKey) {
            return message(401, "Invalid authentication key");
        }
        std::random_device random;
        const std::string cookie = fmt::format("JSESSIONID={:08x}{:08x}{:08x}", random(), random(), random());
        sessions_.insert(cookie);
        saveLocked();
        return Answer{200, "", {{"Set-Cookie", cookie + "; Path=/; HttpOnly"}}};
    }
    if (request.method == "GET" && request.path == base + "/api") {
        json entries = json::array();
        entries.push_back({{"rel", "logout"}, {"href", href("/logout")}});
        for (const auto& kind : ElementKinds) entries.push_back({{"rel", kind}, {"href", href("/elements/" + kind)}});
        return JsonAnswer(200, {{"entry_point", entries}});
    }
    if (!signedIn(request)) return message(401, "Authentication required: sign in first");
    if (request.method == "PUT" && request.path == base + "/logout") {
        sessions_.erase(request.get_header_value("Cookie"));
        saveLocked();
        return Answer{204, "", {}};
    }
    if (request.method == "GET" && request.path == base + "/elements") {
        // The element search: a filter over the names of one kind.
        const std::string kind = request.get_param_value("filter_context");
        const std::string filter = request.get_param_value("filter");
        const bool exact = request.get_param_value("exact_match") == "True";
        json result = json::array();
        std::string etag = "\"0\"";
        for (const auto& element : elements_[kind]) {
            const std::string name = element.value("name", "");
            if (exact ? name == filter : name.find(filter) != std::string::npos) {
                result.push_back({{"href", href("/elements/" + kind + "/" + std::to_string(element["key"].get<std::int64_t>()))},
                                  {"name", name},
                                  {"type", kind}});
                etag = etagOf(element);
            }
        }
        return JsonAnswer(200, {{"result", result}}, {{"ETag", etag}});
    }
    static const std::regex elementPath(R"(/elements/([a-z_]+)(?:/([0-9]+)(/[a-z_]+)?)?)");
    std::smatch match;
    const std::string rest = request.path.substr(std::min(base.size(), request.path.size()));
    if (!request.path.starts_with(base + "/") || !std::regex_match(rest, match, elementPath)) {
        return message(404, "Not found: " + request.path);
    }
    const std::string kind = match[1];
    if (std::find(ElementKinds.begin(), ElementKinds.end(), kind) == ElementKinds.end()) {
        return message(404, "Not found: " + request.path);
    }
    if (!match[2].matched) {
        if (request.method == "GET") return list(kind, request);
        if (request.method == "POST" && kind != "authentication_service") return create(kind, request);
        return message(405, "Method not allowed");
    }
    return element(kind, std::stoll(match[2]), request);
}

Answer VrxServer::list(const std::string& kind, const httplib::Request&) {
    json result = json::array();
    for (const auto& element : elements_[kind]) {
        result.push_back({{"href", href("/elements/" + kind + "/" + std::to_string(element["key"].get<std::int64_t>()))},
                          {"name", element.value("name", "")},
                          {"type", kind}});
    }
    return JsonAnswer(200, {{"result", result}});
}

Answer VrxServer::create(const std::string& kind, const httplib::Request& request) {
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return message(400, "The request body is not a JSON object");
    if (!body.contains("name") || !body["name"].is_string() || body["name"].get<std::string>().empty()) {
        return message(400, "The element must have a name");
    }
    const std::string name = body["name"];
    for (const auto& existing : elements_[kind]) {
        if (existing.value("name", "") == name) {
            return message(400, fmt::format("Impossible to store the element {}: an element of type {} with this name "
                                            "already exists",
                                            name, kind));
        }
    }
    // References must name elements this server holds, as a real server checks them.
    auto known = [&](const std::string& refKind, const json& ref) {
        if (!ref.is_string()) return false;
        for (const auto& element : elements_[refKind]) {
            if (ref == href("/elements/" + refKind + "/" + std::to_string(element["key"].get<std::int64_t>()))) return true;
        }
        return false;
    };
    if (kind == "external_ldap_user_domain") {
        if (!known("authentication_service", body.value("auth_method", json()))) {
            return message(400, "auth_method does not name an authentication service of this server");
        }
        if (!body.value("ldap_server", json()).is_array() || body["ldap_server"].empty()) {
            return message(400, "ldap_server must list at least one Active Directory server");
        }
        for (const auto& ref : body["ldap_server"]) {
            if (!known("active_directory_server", ref)) return message(400, "ldap_server names an unknown server");
        }
    }
    body["key"] = nextKey_++;
    body["revision"] = 1;
    const std::string location = href("/elements/" + kind + "/" + std::to_string(body["key"].get<std::int64_t>()));
    elements_[kind].push_back(body);
    saveLocked();
    return Answer{201, "", {{"Location", location}}};
}

Answer VrxServer::element(const std::string& kind, std::int64_t key, const httplib::Request& request) {
    auto& list = elements_[kind];
    auto it = std::find_if(list.begin(), list.end(), [&](const json& e) { return e["key"] == key; });
    if (it == list.end()) return message(404, fmt::format("No element of type {} with key {}", kind, key));
    json& current = *it;
    const std::string tail = request.path.substr(request.path.rfind('/'));
    const bool enableDisable = tail == "/enable_disable";
    const bool browse = tail == "/browse";
    if (browse && request.method == "GET" && kind == "external_ldap_user_domain") {
        // The directory's users and groups: those of the sandbox's tenant when it is known.
        json result = json::array();
        const json tenant =
            options_.azureDir.empty() ? json() : ReadOtherSimulatorsFile(SandboxFile(options_.azureDir, TenantFileName));
        if (tenant.is_object()) {
            for (const auto& group : tenant.value("groups", json::array())) {
                result.push_back({{"name", group.value("displayName", "")}, {"type", "external_ldap_user_group"},
                                  {"href", href("/elements/external_ldap_user_domain/" + std::to_string(key) +
                                                "/group/" + group.value("id", ""))}});
            }
            for (const auto& user : tenant.value("users", json::array())) {
                result.push_back({{"name", user.value("displayName", "")}, {"type", "external_ldap_user"},
                                  {"href", href("/elements/external_ldap_user_domain/" + std::to_string(key) +
                                                "/user/" + user.value("id", ""))}});
            }
        }
        return JsonAnswer(200, {{"result", result}});
    }
    if (request.method == "GET" && !enableDisable && !browse) {
        return JsonAnswer(200, withoutSecrets(current), {{"ETag", etagOf(current)}});
    }
    if (request.method == "PUT" && (kind == "admin_user" || kind == "active_directory_server" ||
                                     kind == "external_ldap_user_domain")) {
        if (request.get_header_value("Etag") != etagOf(current)) {
            return message(412, "The element was changed meanwhile or no Etag was sent: read it again");
        }
        if (enableDisable) {
            if (kind != "admin_user") return message(404, "Not found: " + request.path);
            current["enabled"] = !current.value("enabled", false);
        } else {
            json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) return message(400, "The request body is not a JSON object");
            for (const auto& [member, value] : body.items()) {
                if (member != "key") current[member] = value;
            }
        }
        current["revision"] = current.value("revision", 1) + 1;
        saveLocked();
        return JsonAnswer(200, withoutSecrets(current), {{"ETag", etagOf(current)}});
    }
    if (request.method == "DELETE" && !enableDisable && !browse && kind != "authentication_service") {
        list.erase(it);
        saveLocked();
        return Answer{204, "", {}};
    }
    return message(405, "Method not allowed");
}

json VrxServer::stateLocked() const {
    json state = json::object();
    for (const auto& kind : ElementKinds) {
        json list = json::array();
        auto it = elements_.find(kind);
        if (it != elements_.end()) {
            for (const auto& element : it->second) list.push_back(withoutSecrets(element));
        }
        state[kind] = list;
    }
    state["synchronization_jobs"] = graph_.Jobs();
    state["sessions"] = sessions_.size();
    return state;
}

json VrxServer::State() const {
    std::lock_guard lock(mutex_);
    return stateLocked();
}

void VrxServer::saveLocked() const {
    if (options_.stateFile.empty()) return;
    const std::string temporary = options_.stateFile + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << stateLocked().dump(2) << '\n';
    }
    std::rename(temporary.c_str(), options_.stateFile.c_str());
}

}  // namespace quenda::sandbox
