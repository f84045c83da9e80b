# What this project does to its own targets, and to no other (a GoogleTest
# built from its sources keeps its own flags). Included from the top-level
# CMakeLists.txt before the first target.
include(CheckCXXSourceCompiles)

# rodheat_project_target(TARGET...) marks targets as this project's own:
# with RODHEAT_WERROR, their warnings are errors. Every library and program
# of the project's directories is passed to it where it is defined.
function(rodheat_project_target)
  foreach(target IN LISTS ARGN)
    if(RODHEAT_WERROR)
      target_compile_options(${target} PRIVATE $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
    endif()
  endforeach()
endfunction()

# rodheat_hardening(TARGET...) hardens the program as Debian builds its
# packages: read-only relocations bound at start-up (-z relro, -z now), and
# the C library's checked string and I/O functions where the optimiser sees
# the sizes (_FORTIFY_SOURCE=2, in a build type that optimises). Neither
# touches floating-point code. A packager's flags always win: each is added
# only where the flags given choose nothing of the kind. It looks at
# CMAKE_CXX_FLAGS and CMAKE_CXX_FLAGS_<BUILD_TYPE> (CXXFLAGS, and the
# CPPFLAGS that debhelper adds to them) for _FORTIFY_SOURCE, at
# CMAKE_EXE_LINKER_FLAGS and CMAKE_EXE_LINKER_FLAGS_<BUILD_TYPE> (LDFLAGS)
# for -z relro, -z norelro, -z now and -z lazy, and at whether the compiler
# defines _FORTIFY_SOURCE itself when it optimises (Ubuntu's does). The
# configure says in one line what it looked at and what it added.
function(rodheat_hardening)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(STATUS "Hardening: none added (only Linux builds with GCC or Clang get it)")
    return()
  endif()
  if(RODHEAT_SANITIZE OR RODHEAT_FUZZ)
    message(STATUS "Hardening: none added to a sanitizer build")
    return()
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(looked_at CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
  if(type)
    list(APPEND looked_at CMAKE_CXX_FLAGS_${type} CMAKE_EXE_LINKER_FLAGS_${type})
  endif()
  set(compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
  set(link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${type}}")

  set(added)
  set(kept)
  set(link_options)
  if(link MATCHES "(^| |,)-z[, ]*(no)?relro")
    list(APPEND kept "-z ${CMAKE_MATCH_2}relro")
  else()
    list(APPEND link_options LINKER:-z,relro)
    list(APPEND added "-z relro")
  endif()
  if(link MATCHES "(^| |,)-z[, ]*(now|lazy)")
    list(APPEND kept "-z ${CMAKE_MATCH_2}")
  else()
    list(APPEND link_options LINKER:-z,now)
    list(APPEND added "-z now")
  endif()

  set(CMAKE_REQUIRED_FLAGS -O2)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([=[
    #ifndef _FORTIFY_SOURCE
    #error not defined
    #endif
    int main() { return 0; }
  ]=] RODHEAT_COMPILER_FORTIFIES)
  set(fortify OFF)
  if(compile MATCHES "_FORTIFY_SOURCE")
    list(APPEND kept "_FORTIFY_SOURCE as given")
  elseif(RODHEAT_COMPILER_FORTIFIES)
    list(APPEND kept "the compiler's own _FORTIFY_SOURCE")
  else()
    set(fortify ON)
    list(APPEND added "-D_FORTIFY_SOURCE=2 where optimised")
  endif()

  foreach(target IN LISTS ARGN)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${link_options})
    endif()
    if(fortify)
      set(optimised $<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>)
      target_compile_definitions(${target} PRIVATE $<${optimised}:_FORTIFY_SOURCE=2>)
    endif()
  endforeach()

  if(NOT added)
    set(added nothing)
  endif()
  if(NOT kept)
    set(kept "none of it")
  endif()
  list(JOIN looked_at ", " looked_at)
  list(JOIN added ", " added)
  list(JOIN kept ", " kept)
  message(STATUS "Hardening: adds ${added} (the flags given choose ${kept}; "
                 "looked at ${looked_at})")
endfunction()
