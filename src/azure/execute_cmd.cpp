// Placeholder until the driver lands.
namespace quenda {}
