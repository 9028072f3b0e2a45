#include "az/az_query.hpp"

#include <charconv>
#include <vector>

namespace quenda::sandbox {

namespace {

struct QueryStep {
    enum class Kind { Project, Index, Field } kind;
    std::size_t index = 0;
    std::string field;
};

std::optional<std::vector<QueryStep>> parseQuery(std::string_view query) {
    std::vector<QueryStep> steps;
    std::size_t at = 0;
    while (at < query.size()) {
        if (query[at] == '[') {
            std::size_t close = query.find(']', at);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view inside = query.substr(at + 1, close - at - 1);
            if (inside.empty()) {
                steps.push_back({QueryStep::Kind::Project, 0, {}});
            } else {
                std::size_t n = 0;
                auto [end, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), n);
                if (ec != std::errc() || end != inside.data() + inside.size()) return std::nullopt;
                steps.push_back({QueryStep::Kind::Index, n, {}});
            }
            at = close + 1;
            continue;
        }
        if (query[at] == '.') {
            if (steps.empty()) return std::nullopt;
            ++at;
        }
        std::size_t end = at;
        while (end < query.size() && query[end] != '.' && query[end] != '[') ++end;
        if (end == at) return std::nullopt;
        steps.push_back({QueryStep::Kind::Field, 0, std::string(query.substr(at, end - at))});
        at = end;
    }
    return steps;
}

nlohmann::json evaluate(const nlohmann::json& value, const std::vector<QueryStep>& steps, std::size_t i) {
    if (i == steps.size()) return value;
    const QueryStep& step = steps[i];
    switch (step.kind) {
    case QueryStep::Kind::Project: {
        if (!value.is_array()) return nullptr;
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) {
            nlohmann::json selected = evaluate(element, steps, i + 1);
            if (!selected.is_null()) out.push_back(std::move(selected));
        }
        return out;
    }
    case QueryStep::Kind::Index:
        if (!value.is_array() || step.index >= value.size()) return nullptr;
        return evaluate(value[step.index], steps, i + 1);
    case QueryStep::Kind::Field:
        if (!value.is_object() || !value.contains(step.field)) return nullptr;
        return evaluate(value[step.field], steps, i + 1);
    }
    return nullptr;
}

std::string tsvScalar(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "";
    if (value.is_object()) {
        std::string line;
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (member.is_object() || member.is_array()) continue;
            if (!first) line += '\t';
            first = false;
            line += tsvScalar(member);
        }
        return line;
    }
    return value.dump();
}

}  // namespace

std::optional<nlohmann::json> EvalQuery(const nlohmann::json& value, std::string_view query) {
    auto steps = parseQuery(query);
    if (!steps) return std::nullopt;
    return evaluate(value, *steps, 0);
}

std::optional<std::string> RenderOutput(const nlohmann::json& value, std::string_view format) {
    if (format.empty() || format == "json") {
        return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    if (format == "none") return std::string();
    if (format == "tsv") {
        if (value.is_null()) return std::string();
        if (!value.is_array()) return tsvScalar(value) + "\n";
        std::string out;
        for (const auto& element : value) out += tsvScalar(element) + "\n";
        return out;
    }
    return std::nullopt;
}

}  // namespace quenda::sandbox
