// Without a display Qt's platform plugin cannot start, and Qt then aborts
// with a page of plugin diagnostics; a user should read one line instead.
#pragma once

// From here on, a failed start of the platform plugin prints one line on
// standard error and ends the process with exit code 1.
void ExitPlainlyWithoutDisplay();
