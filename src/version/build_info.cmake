# Writes the build identity header: the version given by the build and the
# repository revision read now, "dev" when it cannot be read. Run at
# configure time and again on every build, so a commit made after
# configuring is what the next build records. configure_file leaves the
# header untouched when its text is unchanged, so an unchanged revision
# rebuilds nothing.
#
# Inputs: DUSK_BUILD_VERSION, DUSK_SOURCE_DIR, DUSK_BUILD_INFO_INPUT,
# DUSK_BUILD_INFO_OUTPUT.
execute_process(
  COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${DUSK_SOURCE_DIR}
  OUTPUT_VARIABLE DUSK_BUILD_COMMIT
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE dusk_git_result)
if(NOT dusk_git_result EQUAL 0 OR DUSK_BUILD_COMMIT STREQUAL "")
  set(DUSK_BUILD_COMMIT "dev")
endif()
# Both texts become C++ string literals.
foreach(text DUSK_BUILD_VERSION DUSK_BUILD_COMMIT)
  string(REPLACE "\\" "\\\\" ${text} "${${text}}")
  string(REPLACE "\"" "\\\"" ${text} "${${text}}")
endforeach()
configure_file(${DUSK_BUILD_INFO_INPUT} ${DUSK_BUILD_INFO_OUTPUT} @ONLY)
