# The one-definition check. Two different types of one name, each in a library of
# ours and both linked into one program, leave the linker to keep one body of
# their inline functions for both. GCC sees such a pair only where it links the
# intermediate code of their translation units (-flto -Wodr), so every written
# source of every library is compiled once more, into intermediate code alone:
# no machine code, no debug information, the real objects left as they are. -Og
# costs a little more than -O0 here but lets the link drop every function nothing
# calls, which makes the link itself a few seconds instead of minutes of code
# generation for nothing. An empty program linked from that code fails the build
# on the first clash, naming both definitions.

option(VANDREL_ODR_CHECK "Check that no two types of ours share a name (GCC only)" ON)

# The sources of `library` as its folder names them; generated ones (Qt's resources
# and meta-objects) define no types of ours.
function(vandrel_written_sources library out)
  get_target_property(folder ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  set(written)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} generated)
    if(source MATCHES "\\.cpp$" AND NOT generated)
      list(APPEND written ${source})
    endif()
  endforeach()
  set(${out} ${written} PARENT_SCOPE)
endfunction()

# Each library's sources once more, as intermediate code, with the library's own
# includes, definitions and the usage requirements of what it links.
function(vandrel_intermediate_objects library out)
  vandrel_written_sources(${library} sources)
  if(NOT sources)
    return()
  endif()
  set(objects ${library}_odr)
  add_library(${objects} OBJECT ${sources})
  # What a library's folder sets on one of its sources holds in that folder alone.
  get_target_property(folder ${library} SOURCE_DIR)
  foreach(source IN LISTS sources)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_source_file_property(values ${source} DIRECTORY ${folder} ${property})
      if(values)
        set_property(SOURCE ${source} PROPERTY ${property} ${values})
      endif()
    endforeach()
  endforeach()
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(values ${library} ${property})
    if(values)
      set_property(TARGET ${objects} PROPERTY ${property} ${values})
    endif()
  endforeach()
  get_target_property(links ${library} LINK_LIBRARIES)
  if(links)
    target_link_libraries(${objects} PRIVATE ${links})
  endif()
  # Warnings are the real objects' business; these only carry the types.
  target_compile_options(${objects} PRIVATE -Og -g0 -w -flto -fno-fat-lto-objects)
  set(${out} $<TARGET_OBJECTS:${objects}> PARENT_SCOPE)
endfunction()

function(vandrel_odr_check)
  if(NOT VANDREL_ODR_CHECK OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR VANDREL_SANITIZE)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY VANDREL_LIBRARIES)
  set(objects)
  foreach(library IN LISTS libraries)
    vandrel_intermediate_objects(${library} library_objects)
    list(APPEND objects ${library_objects})
  endforeach()
  # Written only when its content changes, so that a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/odr_check/empty_program.cpp CONTENT "int main() { return 0; }\n")
  add_executable(vandrel_odr_check ${PROJECT_BINARY_DIR}/odr_check/empty_program.cpp ${objects})
  # Nothing of the program runs, so nothing it calls need be there; the link stops at
  # the first clash. The program lands beside its intermediate code, not in bin/.
  target_link_options(vandrel_odr_check PRIVATE
    -flto -flto-partition=none -O0 -Wodr -Werror=odr -Werror=lto-type-mismatch
    -no-pie -g0 -Wl,--unresolved-symbols=ignore-all)
  set_target_properties(vandrel_odr_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/odr_check)
endfunction()
