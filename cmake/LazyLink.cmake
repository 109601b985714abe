# vesk_lazy_link(<target> <library>...)
#
# Links <target> so that it loads the libraries named (as the linker names them:
# "avcodec" for libavcodec.so, or as shared library targets of this project) the first time one of their functions is called instead of
# at start. The program still links against them as before; stand-ins of ours answer
# every call into them (cmake/LazyStubs.cmake), so that --as-needed drops them from what
# the loader opens at start, together with everything they bring.
#
# Worth it only for libraries the program reaches through functions alone: a variable, a
# C++ vtable or typeinfo of theirs that the program refers to keeps the library on the
# start-up list (it still works, the library just loads at start). The address of one of
# their functions is our stand-in's, never the library's: so a Qt signal of such a library
# must not be connected to by its address, which Qt compares with the library's own
# (connect by the signal's name, or leave the library off the list).
# x86-64 only; elsewhere the target links as usual.
function(vesk_lazy_link target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR NOT CMAKE_NM OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  set(files "")
  set(depends "")
  foreach(name IN LISTS ARGN)
    if(TARGET ${name})
      list(APPEND files "$<TARGET_FILE:${name}>")
      list(APPEND depends ${name})
    else()
      find_library(VESK_LAZY_${name} NAMES ${name} REQUIRED NO_CACHE)
      list(APPEND files "${VESK_LAZY_${name}}")
      list(APPEND depends "${VESK_LAZY_${name}}")
    endif()
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-lazy-stubs.S")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DOUT=${out}"
            "-DLIBRARIES=${files}" -P "${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake"
    DEPENDS ${depends} "${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake"
    COMMENT "Writing the lazy stand-ins of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE vesk::platform_lazy)
  target_link_options(${target} PRIVATE "LINKER:--as-needed")
endfunction()
