#include "app/handlers.hpp"
#include "core/main_logger.hpp"

namespace quenda {

void GenerateSslCertHandler(const std::vector<std::string>&) {
    MainLoggerInstance().Fatal("generate-ssl-cert is not available in this version of quenda yet");
}

}  // namespace quenda
