# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the built library into a scratch prefix, then configures, builds and
# runs a small consumer project against it with find_package(PACKAGE) and with
# the LIBRARY_NAME pkg-config file: Pictavo and pictavo for the Qt 5 build,
# PictavoQt6 and pictavo-qt6 for the Qt 6 one, which installs no tool.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f pictavo.h pictavodata.h pictavopreviews.h pictavoregion.h rotationmatrix.h pictavoqt.h pictavo_export.h)
  if(NOT EXISTS ${prefix}/${INCLUDE_DIR}/pictavo/${f})
    message(FATAL_ERROR "not installed: ${INCLUDE_DIR}/pictavo/${f}")
  endif()
endforeach()
file(GLOB library ${prefix}/lib*/lib${LIBRARY_NAME}.so.5 ${prefix}/lib/*/lib${LIBRARY_NAME}.so.5)
if(NOT library)
  message(FATAL_ERROR "lib${LIBRARY_NAME}.so.5 not installed")
endif()
if(NOT INSTALL_TOOL AND (EXISTS ${prefix}/bin/pictavo OR EXISTS ${prefix}/share/man/man1/pictavo.1))
  message(FATAL_ERROR "this build must not install the pictavo tool: the default build's is installed")
endif()
# The installed tool runs from the prefix and its manual page is there.
if(EXISTS ${prefix}/bin/pictavo)
  run(${prefix}/bin/pictavo --version)
  run(${prefix}/bin/pictavo sample ${WORK_DIR}/sample.jpg)
  run(${prefix}/bin/pictavo info --json ${WORK_DIR}/sample.jpg)
  if(NOT out MATCHES "image/jpeg")
    message(FATAL_ERROR "installed tool: unexpected info output")
  endif()
  if(NOT EXISTS ${prefix}/share/man/man1/pictavo.1)
    message(FATAL_ERROR "pictavo.1 not installed")
  endif()
endif()
file(GLOB pcfile ${prefix}/lib*/pkgconfig/${LIBRARY_NAME}.pc ${prefix}/lib/*/pkgconfig/${LIBRARY_NAME}.pc)
if(NOT pcfile)
  message(FATAL_ERROR "${LIBRARY_NAME}.pc not installed")
endif()
# The README's C++ example must compile as it stands.
file(READ ${README} readme)
string(REGEX MATCH "```cpp\n([^`]*)```" example "${readme}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no C++ example found in README.md")
endif()
file(WRITE ${WORK_DIR}/readme_example.cpp "${CMAKE_MATCH_1}")

run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DPICTAVO_PACKAGE=${PACKAGE}
    -DREADME_EXAMPLE=${WORK_DIR}/readme_example.cpp)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)

# The same consumer built with nothing but the flags of the pkg-config file.
list(GET pcfile 0 pcfile)
get_filename_component(pcdir ${pcfile} DIRECTORY)
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} pkg-config --cflags --libs ${LIBRARY_NAME})
string(STRIP "${out}" pcflags)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(buildflags UNIX_COMMAND "${CXX_FLAGS}")   # a sanitizer build's flags
run(${CXX} -std=c++17 ${buildflags} ${CONSUMER_SOURCE}/main.cpp -o ${WORK_DIR}/consumer_pc ${pcflags})
get_filename_component(libdir ${pcdir} DIRECTORY)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/consumer_pc)
