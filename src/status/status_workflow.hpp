#pragma once
// The `status` workflow: what Azure, the secure-LDAP endpoint and the management server say of
// the managed domain now, printed as one checklist on standard output. It changes nothing.

#include "core/early_end.hpp"
#include "status/tls_line.hpp"

namespace quenda {

// STATUS_OUTPUT chooses the form ("text" or "json"); exit status 1 when a line failed. With
// STATUS_WAIT it first waits, behind the progress display on standard error, until the domain
// runs and its endpoint serves Azure's certificate (or cannot be reached from here), until it
// failed (the checklist, exit status 1), or until STATUS_TIMEOUT (a fatal line naming what was
// still awaited). An interrupt ends it with the one "interrupted" line and no checklist.
// probe makes the handshakes: http::ProbeTls but in tests.
[[nodiscard]] WorkflowEnd RunStatus(const TlsProbe& probe);

}  // namespace quenda
