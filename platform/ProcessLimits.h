#pragma once
// The process's own resource limits.

namespace platform {

// Raises the soft limit of open descriptors to the hard limit: every connection holds one, and
// the usual soft limit (1024) would refuse connections long before the server is busy. Failures
// are ignored (the limit stays as it was).
void RaiseDescriptorLimit();

}  // namespace platform
