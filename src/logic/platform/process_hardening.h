#pragma once

namespace kavri::platform {

// Makes the process a poorer source of secrets and a harder target for its environment. Called
// first thing in main, before any library is used:
// - OpenSSL is started without reading a configuration file, so a file planted through
//   OPENSSL_CONF cannot load a provider module or change the algorithms;
// - Linux: no core dump is written (the soft limit is 0; the hard limit is left for the programs
//   it starts) and the process is not dumpable (nor attachable by other processes of the user);
// - Windows: libraries loaded at run time by name come from the system folder only, never from
//   the program's or the current folder.
void harden_process();

}  // namespace kavri::platform
