// The Node build of zorivan (the headless front end, for the benchmark):
// the process environment (PC_KEYS, PC_DRIVES...) is the program's, as it is
// for a native program; emscripten would otherwise give it a small default.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () { Object.assign(ENV, process.env); });
