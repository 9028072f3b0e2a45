#include "support/run_files.hpp"

namespace quenda::testing {

namespace {

const char* const RunFilePrefixes[] = {"parameters_", "azure_vrx_", "private_", "public_", "cert_", "base64_"};

}  // namespace

std::vector<std::string> RunFilesLeftIn(std::initializer_list<std::filesystem::path> folders) {
    std::vector<std::string> found;
    for (const std::filesystem::path& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            for (const char* prefix : RunFilePrefixes) {
                if (name.starts_with(prefix)) found.push_back(entry.path().string());
            }
        }
    }
    return found;
}

}  // namespace quenda::testing
