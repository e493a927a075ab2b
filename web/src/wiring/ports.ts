// The window's ports: the objects through which features reach each other's
// domains, local in "main-page" and a window-bridge proxy elsewhere. Each
// key is declared by the folder that installs it (or, until then, by the
// one that reads it), by declaration merging:
//
//   declare module '../wiring' {
//     interface WindowPorts {
//       fileCommandPort?: FileCommandPort;
//     }
//   }
//
// Every key is optional: a window has a port only once its feature's ports
// step has run, and never one whose feature is not listed.
export interface WindowPorts {}
