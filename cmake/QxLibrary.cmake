# Builds the library from src/: baseline code, code compiled once per
# processor level, and the export lists of every subsystem.
#
# In each folder of src/:
#   *_levels.cpp   compiled five times, once per level, with that level's flags
#   *_l0.cpp .. *_l4.cpp   compiled once, for that level only
#   dllmain.cpp    the Windows DLL only;  so_init.cpp  the Linux shared library only
#   any other .cpp baseline code (SSE2), shared by all levels
#   *exports.inc   QX_EXPORT lines of dispatched exports (one list per area)

set(QX_LEVEL_FLAGS_0 -msse2)
set(QX_LEVEL_FLAGS_1 -mssse3)
set(QX_LEVEL_FLAGS_2 -msse4.2 -mpopcnt)
set(QX_LEVEL_FLAGS_3 -mavx)
set(QX_LEVEL_FLAGS_4 -mavx2 -mfma -mbmi -mbmi2 -mlzcnt)

set(QX_SRC ${PROJECT_SOURCE_DIR}/src)
file(GLOB QX_ALL_SOURCES CONFIGURE_DEPENDS ${QX_SRC}/*/*.cpp)
file(GLOB QX_EXPORT_LISTS CONFIGURE_DEPENDS ${QX_SRC}/*/*exports.inc)

# QX_AREAS narrows the build to some folders or file-name prefixes of src/
# (for example "core;copy;demosaic/ahd8"), for work on one area at a time.
set(QX_AREAS "" CACHE STRING "Build only these src/ folders or folder/prefix entries (empty: all)")
function(qx_filter_areas out)
  set(kept "")
  foreach(f ${ARGN})
    file(RELATIVE_PATH rel ${QX_SRC} ${f})
    set(keep FALSE)
    if(NOT QX_AREAS)
      set(keep TRUE)
    endif()
    foreach(a ${QX_AREAS})
      string(FIND "${rel}" "${a}" pos)
      if(pos EQUAL 0)
        set(keep TRUE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
if(QX_AREAS)
  list(APPEND QX_AREAS core)
endif()
qx_filter_areas(QX_ALL_SOURCES ${QX_ALL_SOURCES})
qx_filter_areas(QX_EXPORT_LISTS ${QX_EXPORT_LISTS})
list(SORT QX_EXPORT_LISTS)

set(QX_GENERATED ${PROJECT_BINARY_DIR}/generated)
set(_inc "// Generated: the export lists of all subsystems.\n")
foreach(f ${QX_EXPORT_LISTS})
  string(APPEND _inc "#include \"${f}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${QX_GENERATED}/qx_exports_all.inc CONTENT "${_inc}")

set(QX_BASE_SOURCES "")
foreach(lvl 0 1 2 3 4)
  set(QX_LEVEL_SOURCES_${lvl} "")
endforeach()
set(QX_DLL_ONLY "")
set(QX_SO_ONLY "")
foreach(f ${QX_ALL_SOURCES})
  get_filename_component(n ${f} NAME)
  if(n STREQUAL "dllmain.cpp")
    list(APPEND QX_DLL_ONLY ${f})
  elseif(n STREQUAL "so_init.cpp")
    list(APPEND QX_SO_ONLY ${f})
  elseif(n MATCHES "_levels\\.cpp$")
    foreach(lvl 0 1 2 3 4)
      list(APPEND QX_LEVEL_SOURCES_${lvl} ${f})
    endforeach()
  elseif(n MATCHES "_l([0-4])\\.cpp$")
    list(APPEND QX_LEVEL_SOURCES_${CMAKE_MATCH_1} ${f})
  else()
    list(APPEND QX_BASE_SOURCES ${f})
  endif()
endforeach()

set(QX_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/include ${QX_SRC} ${QX_SRC}/core ${QX_GENERATED})

# One set of object libraries; PIC selects position-independent objects for
# the Linux shared library.
function(qx_object_set suffix pic)
  set(objs "")
  add_library(qx_base${suffix} OBJECT ${QX_BASE_SOURCES})
  list(APPEND objs $<TARGET_OBJECTS:qx_base${suffix}>)
  set(targets qx_base${suffix})
  foreach(lvl 0 1 2 3 4)
    if(QX_LEVEL_SOURCES_${lvl})
      add_library(qx_level${lvl}${suffix} OBJECT ${QX_LEVEL_SOURCES_${lvl}})
      target_compile_options(qx_level${lvl}${suffix} PRIVATE ${QX_LEVEL_FLAGS_${lvl}})
      target_compile_definitions(qx_level${lvl}${suffix} PRIVATE QX_LEVEL=${lvl})
      list(APPEND objs $<TARGET_OBJECTS:qx_level${lvl}${suffix}>)
      list(APPEND targets qx_level${lvl}${suffix})
    endif()
  endforeach()
  foreach(t ${targets})
    # Every loop starts on a 64-byte boundary: a short inner loop that
    # happens to straddle one runs up to 1.4 times slower on current cores,
    # and where the linker puts each level's copy would otherwise decide
    # which level pays for it.
    target_compile_options(${t} PRIVATE -falign-loops=64)
    target_include_directories(${t} PRIVATE ${QX_INCLUDE_DIRS})
    target_compile_definitions(${t} PRIVATE QXIP_BUILD)
    set_target_properties(${t} PROPERTIES POSITION_INDEPENDENT_CODE ${pic}
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
  set(QX_OBJECTS${suffix} ${objs} PARENT_SCOPE)
endfunction()

qx_object_set("" OFF)

# Static library: what the tests link, so they can reach the dispatch tables.
add_library(qxImageProcessing_static STATIC ${QX_OBJECTS})
set_target_properties(qxImageProcessing_static PROPERTIES OUTPUT_NAME qxImageProcessing)
target_include_directories(qxImageProcessing_static PUBLIC ${PROJECT_SOURCE_DIR}/include
                           INTERFACE ${QX_SRC} ${QX_SRC}/core ${QX_GENERATED})
target_compile_definitions(qxImageProcessing_static INTERFACE QXIP_STATIC)

if(WIN32)
  add_library(qxImageProcessing SHARED ${QX_OBJECTS} ${QX_DLL_ONLY})
  target_include_directories(qxImageProcessing PRIVATE ${QX_INCLUDE_DIRS})
  target_compile_definitions(qxImageProcessing PRIVATE QXIP_BUILD)
  # Plain export names (no @N decoration); no "lib" prefix on the DLL.
  set_target_properties(qxImageProcessing PROPERTIES PREFIX "" OUTPUT_NAME qxImageProcessing
                        IMPORT_PREFIX "lib")
  target_link_options(qxImageProcessing PRIVATE -Wl,--kill-at)
  # The static library gets its own name beside the DLL's import library.
  set_target_properties(qxImageProcessing_static PROPERTIES OUTPUT_NAME qxImageProcessing_static)
  # The linker's own import library cannot bind decorated names to plain
  # exports; hosts link the one made from a definition file instead.
  set_target_properties(qxImageProcessing PROPERTIES IMPORT_SUFFIX ".linker.a")
  find_program(QX_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
  find_program(QX_NM NAMES i686-w64-mingw32-nm REQUIRED)
  set(QX_IMPORT_LIB ${PROJECT_BINARY_DIR}/libqxImageProcessing.dll.a)
  add_custom_command(TARGET qxImageProcessing POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${QX_NM} -DDLLTOOL=${QX_DLLTOOL}
            -DSTATIC_LIB=$<TARGET_FILE:qxImageProcessing_static> -DDLL_NAME=qxImageProcessing.dll
            -DDEF_FILE=${PROJECT_BINARY_DIR}/qxImageProcessing.def -DIMPORT_LIB=${QX_IMPORT_LIB}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_import_lib.cmake
    BYPRODUCTS ${QX_IMPORT_LIB} ${PROJECT_BINARY_DIR}/qxImageProcessing.def
    VERBATIM)
  add_dependencies(qxImageProcessing qxImageProcessing_static)
  # What a host program links: the DLL through that import library.
  add_library(qxImageProcessing_dll INTERFACE)
  target_include_directories(qxImageProcessing_dll INTERFACE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(qxImageProcessing_dll INTERFACE ${QX_IMPORT_LIB})
  add_dependencies(qxImageProcessing_dll qxImageProcessing)
else()
  qx_object_set("_pic" ON)
  add_library(qxImageProcessing SHARED ${QX_OBJECTS_pic} ${QX_SO_ONLY})
  target_include_directories(qxImageProcessing PRIVATE ${QX_INCLUDE_DIRS})
  target_compile_definitions(qxImageProcessing PRIVATE QXIP_BUILD)
  set_target_properties(qxImageProcessing PROPERTIES CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(qxImageProcessing PRIVATE -Wl,--no-undefined)
endif()
target_include_directories(qxImageProcessing INTERFACE ${PROJECT_SOURCE_DIR}/include)
if(NOT WIN32)
  add_library(qxImageProcessing_dll ALIAS qxImageProcessing)
endif()
