// Start-up: the whole life of the process on the main thread. Does not
// return; the process ends inside the event loop. Fatal errors leave as
// FatalError (see fatal.h). argv is handed to the window shell, which alone
// reads the command line.
#pragma once

namespace tavro::startup {

[[noreturn]] void run(int argc, char** argv);

}  // namespace tavro::startup
