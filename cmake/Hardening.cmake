# Optimised builds are hardened as Debian hardens its own packages: checked string and
# memory functions, stack protectors, position-independent executables, and relocations
# resolved at start-up and then made read-only. Debug builds (and so the sanitizer build)
# stay as they are, since _FORTIFY_SOURCE needs the optimiser.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(kestrawl_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${kestrawl_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                    "$<${kestrawl_optimised}:-fstack-protector-strong>")
add_link_options("$<${kestrawl_optimised}:LINKER:-z,relro,-z,now>")
