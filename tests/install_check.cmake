# Installs the build tree BUILD_DIR into PREFIX (made afresh) as `cmake --install` does for a
# user, and checks deploy.ini, which holds the storage keys and the cloud-player credential: it
# is readable by its owner only, and installing again over the folder keeps the director's
# filled-in file (made readable by its owner only again) instead of the empty template. With
# DESTDIR only the deploy.ini below DESTDIR counts; a deploy.ini that is a link or a folder is
# left as it is, and the file a link points at keeps its mode.
set(stage ${PREFIX}-stage)   # DESTDIR
set(outside ${PREFIX}-outside) # where links point
set(deploy ${PREFIX}/deploy.ini)
set(staged ${stage}${PREFIX}/deploy.ini)

function(clean)
  file(REMOVE_RECURSE ${PREFIX} ${stage} ${outside})
endfunction()

function(fail message)
  clean()
  message(FATAL_ERROR "${message}")
endfunction()

# Installs into PREFIX, below the DESTDIR given as an argument if any.
function(install_into_prefix)
  set(env ${CMAKE_COMMAND} -E env --unset=DESTDIR)
  if(ARGC GREATER 0)
    set(env ${CMAKE_COMMAND} -E env DESTDIR=${ARGV0})
  endif()
  execute_process(COMMAND ${env} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} OUTPUT_QUIET
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("cmake --install ${BUILD_DIR} failed: ${result}")
  endif()
endfunction()

function(mode_of path out)
  execute_process(COMMAND stat -c %a ${path} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(found "none")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The file's mode and content, or a failure that names the step.
function(expect_file step path mode content)
  mode_of(${path} found)
  if(NOT found STREQUAL mode)
    fail("${step}: ${path} has mode '${found}', not ${mode}")
  endif()
  file(READ ${path} text)
  if(NOT text STREQUAL content)
    fail("${step}: ${path} holds\n${text}\nnot\n${content}")
  endif()
endfunction()

# A file of that mode and content.
function(write_file path mode content)
  file(WRITE ${path} "${content}")
  execute_process(COMMAND chmod ${mode} ${path})
endfunction()

clean()
file(READ ${CMAKE_CURRENT_LIST_DIR}/../shell/deploy.ini template)
set(filled "[Server]\nProductionHost=meeting.example\n")

install_into_prefix()
expect_file("first install" ${deploy} 600 "${template}")

# The director fills it in (and an editor leaves it readable by all); then a reinstall.
write_file(${deploy} 644 "${filled}")
install_into_prefix()
expect_file("reinstall" ${deploy} 600 "${filled}")

# Without one, a reinstall places the template again.
file(REMOVE ${deploy})
install_into_prefix()
expect_file("reinstall without deploy.ini" ${deploy} 600 "${template}")

# A link to a file kept elsewhere stays that link, and that file keeps its mode and content; a
# link to no file stays a link to none; a folder keeps its mode.
file(MAKE_DIRECTORY ${outside})
write_file(${outside}/deploy.ini 644 "${filled}")
file(REMOVE ${deploy})
file(CREATE_LINK ${outside}/deploy.ini ${deploy} SYMBOLIC)
install_into_prefix()
file(READ_SYMLINK ${deploy} target)
if(NOT IS_SYMLINK ${deploy} OR NOT target STREQUAL "${outside}/deploy.ini")
  fail("reinstall over a link: deploy.ini is no longer the link to ${outside}/deploy.ini")
endif()
expect_file("reinstall over a link" ${outside}/deploy.ini 644 "${filled}")

file(REMOVE ${deploy})
file(CREATE_LINK ${outside}/missing.ini ${deploy} SYMBOLIC)
install_into_prefix()
if(NOT IS_SYMLINK ${deploy} OR EXISTS ${outside}/missing.ini)
  fail("reinstall over a link to no file: the link was replaced or followed")
endif()

file(REMOVE ${deploy})
file(MAKE_DIRECTORY ${deploy})
execute_process(COMMAND chmod 755 ${deploy})
install_into_prefix()
mode_of(${deploy} found)
if(NOT IS_DIRECTORY ${deploy} OR NOT found STREQUAL "755")
  fail("reinstall over a folder: deploy.ini is no folder of mode 755 any more ('${found}')")
endif()

# Below DESTDIR: a deploy.ini at the prefix itself is neither taken for the installed one nor
# touched, the first install places the template below DESTDIR, and a reinstall keeps the file
# there.
clean()
write_file(${deploy} 644 "outside DESTDIR")
install_into_prefix(${stage})
expect_file("first install below DESTDIR" ${staged} 600 "${template}")
expect_file("first install below DESTDIR" ${deploy} 644 "outside DESTDIR")
file(REMOVE ${deploy})
write_file(${staged} 644 "${filled}")
install_into_prefix(${stage})
expect_file("reinstall below DESTDIR" ${staged} 600 "${filled}")
clean()
