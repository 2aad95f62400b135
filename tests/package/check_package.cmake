# Installs the build tree into a fresh prefix, builds the consumer in
# tests/package/consumer against it with C++17, and runs it on a script.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DCXX_FLAGS=...] -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${WORK_DIR}/build -G Ninja
     -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
execute_process(COMMAND ${WORK_DIR}/build/consumer ${SOURCE_DIR}/tests/package/consumer/play.dws
  RESULT_VARIABLE rc OUTPUT_VARIABLE trace ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer exited ${rc}\n${err}")
endif()
if(NOT trace MATCHES "\"kind\":\"scene\",\"name\":\"Main_Menu\"")
  message(FATAL_ERROR "no Main_Menu scene in the consumer's trace:\n${trace}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
