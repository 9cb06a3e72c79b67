// A library that test packages depend on but that is never installed beside
// them, so loading such a package fails for a missing dependency. It exports
// no agent entry point, so copied as a package library it also stands for a
// library without one.

extern "C" __attribute__((visibility("default"))) int testkit_dependency_marker() { return 7; }
