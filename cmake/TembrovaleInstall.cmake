# The installed folder runs from any place: the programs, the QR library, the skins, the
# courseware backgrounds, the slideshow arrows and an empty deploy.ini (mode 0600), all side by
# side.
#   cmake --install build --prefix DIR
if(TARGET Tembrovale AND TARGET Halvorin AND TARGET QRGenerator)
  install(TARGETS Tembrovale Halvorin RUNTIME DESTINATION .)
  install(TARGETS QRGenerator LIBRARY DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/skin/ DESTINATION skin)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/images/ DESTINATION images)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pre.png ${PROJECT_SOURCE_DIR}/resources/next.png DESTINATION .)
  # deploy.ini holds the storage keys and the cloud-player credential: readable by its owner only.
  install(FILES ${PROJECT_SOURCE_DIR}/shell/deploy.ini DESTINATION . PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
