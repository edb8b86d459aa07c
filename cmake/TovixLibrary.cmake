# tovix_library(NAME [SUBDIRS dir...] [DEPS target...])
# Builds every .cpp of the calling folder (and of the named subfolders) into the
# library NAME: static, or shared when TOVIX_SHARED_LIBS is on (the test tree, where some
# two hundred test programs would otherwise each carry a copy of every layer below them). A folder without sources yet gives an interface library
# with the same dependencies, so that the layers above can link it already.
set(TOVIX_WARNINGS -Wall -Wextra)

function(tovix_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} ${TOVIX_LIBRARY_KIND} ${sources})
    target_compile_options(${name} PRIVATE ${TOVIX_WARNINGS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
