# Installs the build tree BUILD_DIR into PREFIX (made afresh) as `cmake --install` does for a
# user, and checks deploy.ini, which holds the storage keys and the cloud-player credential: it
# is readable by its owner only, and installing again over the folder keeps the director's
# filled-in file (made readable by its owner only again) instead of the empty template.
file(REMOVE_RECURSE ${PREFIX})
set(deploy ${PREFIX}/deploy.ini)

function(install_into_prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} OUTPUT_QUIET
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${result}")
  endif()
endfunction()

# The file's mode and content, or a failure that names the step.
function(expect_deploy step mode content)
  execute_process(COMMAND stat -c %a ${deploy} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT found STREQUAL mode)
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "${step}: deploy.ini has mode '${found}', not ${mode}")
  endif()
  file(READ ${deploy} text)
  if(NOT text STREQUAL content)
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "${step}: deploy.ini holds\n${text}\nnot\n${content}")
  endif()
endfunction()

file(READ ${CMAKE_CURRENT_LIST_DIR}/../shell/deploy.ini template)
install_into_prefix()
expect_deploy("first install" 600 "${template}")

# The director fills it in (and an editor leaves it readable by all); then a reinstall.
set(filled "[Server]\nProductionHost=meeting.example\n")
file(WRITE ${deploy} "${filled}")
file(CHMOD ${deploy} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install_into_prefix()
expect_deploy("reinstall" 600 "${filled}")

# Without one, a reinstall places the template again.
file(REMOVE ${deploy})
install_into_prefix()
expect_deploy("reinstall without deploy.ini" 600 "${template}")
file(REMOVE_RECURSE ${PREFIX})
