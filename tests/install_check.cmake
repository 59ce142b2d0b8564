# Installs the build tree BUILD_DIR into PREFIX (made afresh) as `cmake --install` does for a
# user, and checks what the installed folder gives away: deploy.ini, which holds the storage
# keys and the cloud-player credential, is readable by its owner only.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} OUTPUT_QUIET
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${result}")
endif()
execute_process(COMMAND stat -c %a ${PREFIX}/deploy.ini OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result)
file(REMOVE_RECURSE ${PREFIX})
if(NOT result EQUAL 0 OR NOT mode STREQUAL "600")
  message(FATAL_ERROR "deploy.ini is installed with mode '${mode}', not 600")
endif()
