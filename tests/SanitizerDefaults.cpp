// Sanitizer defaults built into the executables that run on SDL, so that however
// they are started (CTest, the scripts, an installed copy, by hand) the reviewed
// suppressions of the platform libraries' own leaks apply. Linked only into the
// sanitizer build; options in the environment still take precedence.
extern "C" {

// Full stacks at every allocation: the libraries are built without frame
// pointers, and the suppressions match function names deep inside them.
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "suppressions=" SHT_LSAN_SUPPRESSIONS;
}

}  // extern "C"
