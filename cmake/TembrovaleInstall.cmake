# The installed folder runs from any place: the programs, the QR library, the skins, the
# courseware backgrounds, the slideshow arrows and an empty deploy.ini (mode 0600; one that is
# there already is kept), all side by side.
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
  install(CODE [[
    set(deploy "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/deploy.ini")
    if(EXISTS "${deploy}")
      message(STATUS "Keeping: ${deploy}")
      file(CHMOD "${deploy}" PERMISSIONS OWNER_READ OWNER_WRITE)
    else()
      file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
           FILES "${TV_DEPLOY_TEMPLATE}")
    endif()
  ]])
endif()
