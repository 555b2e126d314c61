# The make_package step of the package tests: a fresh Debian package of the
# build directory BUILD_DIR in OUTPUT_DIR, made by CPACK.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(
  COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUTPUT_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
