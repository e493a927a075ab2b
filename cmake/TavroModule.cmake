# tavro_module(<target> [SOURCES <files...>] [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
#
# The library of the current folder: a static library of its sources, or an
# interface library when it has only headers. Its headers are included as
# "<module>/<header>", where <module> is the folder's path below src/ (or
# below the root for folders outside src/): "json/value.h",
# "bindings/vantor_sys/symbol_table.h", "shell/log.h", "tests/support/temp_dir.h".
#
# The include root handed to dependents holds nothing but a link to this
# folder, so a target reaches a module's headers only by depending on the
# module (directly, or through a module that depends on it publicly): a
# target that includes a header of a module it does not depend on fails to
# compile. DEPS are the modules that this module's headers include (public);
# PRIVATE_DEPS those that only its sources include.
function(tavro_module target)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  if(M_SOURCES)
    add_library(${target} STATIC ${M_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  else()
    if(M_PRIVATE_DEPS)
      message(FATAL_ERROR "${target}: a module of headers only has no private dependencies")
    endif()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
endfunction()
