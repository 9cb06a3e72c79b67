// A package library that needs libtestkit_dep.so, which is not installed
// anywhere the loader looks.

extern "C" int testkit_dependency_marker();

extern "C" __attribute__((visibility("default"))) void* velta_create_agent(const char*) {
  return reinterpret_cast<void*>(static_cast<long>(testkit_dependency_marker()) * 0);
}
