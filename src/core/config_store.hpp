#pragma once
// The process-wide configuration store: five layers, case-insensitive keys.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quenda {

// Layers, highest first: program, flags the user gave, environment, file, defaults.
// A key may hold one dot, splitting it into a section and a name ("VRX.PORT").
// Values are JSON scalars (text, number, boolean); reads convert them.
class ConfigStore {
public:
    void Set(std::string_view key, nlohmann::json value);         // program layer
    void SetFlag(std::string_view key, nlohmann::json value);     // a bound flag the user gave
    void SetDefault(std::string_view key, nlohmann::json value);  // defaults layer
    // Replaces the file layer as a whole with a parsed document (an object).
    void ReplaceFileLayer(const nlohmann::json& document);
    // Turns on the environment layer for every key.
    void EnableEnvironment();

    // Absent reads as "", false and 0.
    [[nodiscard]] std::string GetString(std::string_view key) const;
    [[nodiscard]] bool GetBool(std::string_view key) const;
    [[nodiscard]] std::int64_t GetInt(std::string_view key) const;

    void resetForTest();

private:
    using Layer = std::map<std::string, nlohmann::json>;  // lower-cased key -> value
    [[nodiscard]] const nlohmann::json* find(const std::string& lowerKey) const;
    [[nodiscard]] const nlohmann::json* fromEnvironment(const std::string& lowerKey) const;

    // Serialises every read and write, so a reader never sees half a reloaded file layer.
    mutable std::mutex mutex_;
    Layer program_, flags_, file_, defaults_;
    bool environment_ = false;
    mutable nlohmann::json envScratch_;  // the last environment value read, guarded by mutex_
};

[[nodiscard]] ConfigStore& ConfigStoreInstance();

}  // namespace quenda
