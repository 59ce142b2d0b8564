# The installed folder runs from any place: the programs, the QR library, the skins, the
# courseware backgrounds, the slideshow arrows and an empty deploy.ini (mode 0600; one that is
# there already is kept, a link or a folder as it is), all side by side. DESTDIR is honoured.
#   cmake --install build --prefix DIR
if(TARGET Tembrovale AND TARGET Halvorin AND TARGET QRGenerator)
  install(TARGETS Tembrovale Halvorin RUNTIME DESTINATION .)
  install(TARGETS QRGenerator LIBRARY DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/skin/ DESTINATION skin)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/images/ DESTINATION images)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pre.png ${PROJECT_SOURCE_DIR}/resources/next.png DESTINATION .)
  # deploy.ini holds the storage keys and the cloud-player credential: readable by its owner only.
  # The empty template goes only where there is none yet: a reinstall keeps the filled-in file.
  install(CODE "set(TV_DEPLOY_TEMPLATE \"${PROJECT_SOURCE_DIR}/shell/deploy.ini\")")
  # A deploy.ini that is a link (to a file kept elsewhere, or to none) or a folder is left alone:
  # the mode is set on a regular file only, never on whatever a link points at.
  install(CODE [[
    set(deploy "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/deploy.ini")
    if(IS_SYMLINK "${deploy}" OR IS_DIRECTORY "${deploy}")
      message(STATUS "Keeping as it is (no regular file): ${deploy}")
    elseif(EXISTS "${deploy}")
      message(STATUS "Keeping: ${deploy}")
      file(CHMOD "${deploy}" PERMISSIONS OWNER_READ OWNER_WRITE)
    else()
      file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
           FILES "${TV_DEPLOY_TEMPLATE}")
    endif()
  ]])
endif()
