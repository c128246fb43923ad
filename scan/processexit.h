#pragma once

namespace tevrin {

// The end of both programs' main(): returns `status` for a normal exit, or
// ends the process at once with it while a proxy look-up that never answered
// still runs, since its thread would hold a normal exit forever.
int ExitStatusAfterLookUps(int status);

}  // namespace tevrin
