# Installs the built library into a scratch prefix, then configures, builds and
# runs a small consumer project against it with find_package(Pictavo).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/pictavo/pictavo.h include/pictavo/pictavodata.h include/pictavo/pictavopreviews.h
          include/pictavo/rotationmatrix.h include/pictavo/pictavo_export.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB pcfile ${prefix}/lib*/pkgconfig/pictavo.pc ${prefix}/lib/*/pkgconfig/pictavo.pc)
if(NOT pcfile)
  message(FATAL_ERROR "pictavo.pc not installed")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
