// A module that holds nothing but the configuration texts embedded in it,
// loaded by the resource tests through its handle.
