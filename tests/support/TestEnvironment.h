#pragma once

namespace lmtest {

// Registers the listeners every test binary runs with: each test gets a fresh temporary data
// folder, removed when it passes.
void InstallTestEnvironment();

}  // namespace lmtest
