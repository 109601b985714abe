# vesk_add_module(<name> [DEPENDS <targets>...] [PRIVATE_DEPENDS <targets>...]
#                 [SOURCES <files>...])
#
# Makes the static library vesk_<name> with the alias vesk::<name>. Includes are
# rooted at src/, so they read "#include \"layers/ArrowLayer.h\"". Without SOURCES
# the module takes every .cpp and .h of the folder that calls it (not of its
# sub-folders: those are modules of their own or are listed explicitly).
# DEPENDS names exactly the libraries the module uses, so the CMake graph is the
# subsystem graph.
function(vesk_add_module name)
  cmake_parse_arguments(M "" "" "DEPENDS;PRIVATE_DEPENDS;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  add_library(vesk_${name} STATIC ${M_SOURCES})
  add_library(vesk::${name} ALIAS vesk_${name})
  target_include_directories(vesk_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(vesk_${name} PUBLIC ${M_DEPENDS} PRIVATE ${M_PRIVATE_DEPENDS})
  if(VESK_UNITY_BUILD)
    set_target_properties(vesk_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
