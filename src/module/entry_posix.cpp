// The module's load-time entry off Windows: a shared object runs nothing of
// this library when it is loaded or unloaded, so this file defines nothing.
// It is the shared library's own source; every other object comes from the
// family targets.
