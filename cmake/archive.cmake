# dusk_archive(<target> <pkg-config module> <archive file name>)
#
# Declares <target> for a Debian package's library linked from its archive
# rather than its shared object: each shared library is one more to find,
# map and relocate at every start of every program (together about a fifth
# of dsc's start on the machine measured), and the programs then need no
# package of it installed beside them.
function(dusk_archive target module archive)
  pkg_check_modules(${target}_module REQUIRED ${module})
  find_library(${target}_archive NAMES ${archive} HINTS ${${target}_module_LIBRARY_DIRS}
               REQUIRED)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${${target}_module_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${${target}_module_CFLAGS_OTHER})
  target_link_libraries(${target} INTERFACE ${${target}_archive}
                        ${${target}_module_LDFLAGS_OTHER})
endfunction()
