# Installing on a Linux desktop: the programs, the menu entry, the icon in the hicolor theme,
# the AppStream metainfo and the user guide, in the places GNUInstallDirs gives; and a Debian
# package of the same tree whose dependencies dpkg-shlibdeps reads off the linked libraries.
include(GNUInstallDirs)

set(vm_linux ${CMAKE_CURRENT_LIST_DIR})
install(TARGETS vistamosaicer vistamosaicer-stitch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vm_linux}/com.marlox.Vistamosaicer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vm_linux}/com.marlox.Vistamosaicer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${vm_linux}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The Help command opens the guide from share/vistamosaicer beside bin/ (not share/doc, which
# minimal systems leave out).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/guide/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vistamosaicer/guide)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistamosaicer)
set(CPACK_PACKAGE_VENDOR ${VISTAMOSAICER_ORGANIZATION})
set(CPACK_PACKAGE_CONTACT ${VISTAMOSAICER_ORGANIZATION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Join overlapping photographs into one panorama")
set(CPACK_PACKAGE_DESCRIPTION
    "Vistamosaicer stitches overlapping photographs into a panorama with OpenCV's stitcher,\nlets you zoom, pan and crop the result and saves it as JPEG, PNG or BMP.\nIt also installs vistamosaicer-stitch, the same job on the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own catalogues, so that its file dialogs and buttons speak the user's language.
if(VISTAMOSAICER_QT_MAJOR EQUAL 6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qttranslations5-l10n)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
