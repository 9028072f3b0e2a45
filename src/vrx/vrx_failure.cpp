#include "vrx/vrx_failure.hpp"

#include <string>

namespace quenda::vrx {

namespace {

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "vrx"; }
    std::string message(int value) const override {
        switch (static_cast<VrxFailure>(value)) {
            case VrxFailure::NotFound: return "not found";
            case VrxFailure::PlainHttpRefused: return "plain http refused";
            case VrxFailure::KeyRefused: return "access key refused";
        }
        return "unknown client failure";
    }
};

}  // namespace

const std::error_category& VrxFailureCategory() {
    static const Category category;
    return category;
}

std::error_code make_error_code(VrxFailure failure) { return {static_cast<int>(failure), VrxFailureCategory()}; }

bool IsNotFound(const Error& error) { return error.Code() == VrxFailure::NotFound; }

}  // namespace quenda::vrx
