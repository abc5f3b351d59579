// Compiling this empty source makes a precompiled header (see the
// torven_*_pch targets in cmake/TorvenTargets.cmake); nothing links it.
