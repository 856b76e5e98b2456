// The static C++ runtime's default terminate handler prints the uncaught
// exception's demangled name to stderr, which a windowed program does not have;
// it also brings the demangler and a printf into the .exe. Defining it here keeps
// that member of the runtime out. Nothing in this program lets an exception escape.
#include <cstdlib>

#if defined(__GLIBCXX__)

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
#endif
