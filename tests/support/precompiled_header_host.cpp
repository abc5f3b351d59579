// Compiling this empty source makes the test programs' precompiled header
// (see torven_test_pch in cmake/TorvenTargets.cmake); nothing links it.
