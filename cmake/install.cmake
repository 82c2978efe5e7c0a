# Install layout (GNU install directories) and the Debian package of the show and its renderer.
# The show reads data/ below its working directory, so bin/lanternfall is a launcher that starts
# the real program (in libexec) from the installed data's parent directory.
include(GNUInstallDirs)

set(LF_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/lanternfall)
set(LF_LIBEXEC_SUBDIR ${CMAKE_INSTALL_LIBEXECDIR}/lanternfall)
# The data files: LF_DATA_FILES, from cmake/data-files.cmake.
# Icons: packaging/icons/lanternfall-<size>.png, square, made by packaging/make-icons.sh.
set(LF_ICON_SIZES 48 64 128 256)

# The launcher finds the program and the data relative to its own location, so a DESTDIR
# staging tree or a moved prefix works as well as the configured one.
file(RELATIVE_PATH LF_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/lanternfall)
file(RELATIVE_PATH LF_BIN_TO_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/lanternfall/lanternfall)
configure_file(${CMAKE_SOURCE_DIR}/packaging/lanternfall-launcher.in
               ${CMAKE_BINARY_DIR}/packaging/lanternfall-launcher @ONLY)
# The maintainer and the release, named by the package, its changelog and its metadata.
set(LF_MAINTAINER "lanternfall developers <maintainers@lanternfall.example>")
set(LF_RELEASE_DATE 2026-12-17)
set(LF_RELEASE_DATE_RFC "Thu, 17 Dec 2026 00:00:00 +0000")

# lf_gzip(FILE): FILE.gz beside it, compressed at configure time with no name or time stamp in
# it, so that the same file gives the same bytes.
function(lf_gzip file)
    execute_process(COMMAND gzip -9nkf ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endfunction()

# The manual pages name the installed directories; they are installed compressed.
configure_file(${CMAKE_SOURCE_DIR}/packaging/man/lanternfall.6.in
               ${CMAKE_BINARY_DIR}/packaging/lanternfall.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/man/lanternfall-render.1.in
               ${CMAKE_BINARY_DIR}/packaging/lanternfall-render.1 @ONLY)
# The package's documents: the changelog (compressed) and the copyright file.
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in
               ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
foreach(file lanternfall.6 lanternfall-render.1 changelog)
    lf_gzip(${CMAKE_BINARY_DIR}/packaging/${file})
endforeach()
# The AppStream metadata that software centres list the show by.
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo/lanternfall.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/example.lanternfall.lanternfall.metainfo.xml @ONLY)

install(TARGETS lanternfall RUNTIME DESTINATION ${LF_LIBEXEC_SUBDIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/lanternfall-launcher
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME lanternfall)
install(TARGETS lanternfall-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${LF_DATA_FILES} DESTINATION ${LF_DATA_SUBDIR}/data)
install(FILES packaging/lanternfall.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${LF_ICON_SIZES})
    install(FILES packaging/icons/lanternfall-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME lanternfall.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/lanternfall.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/lanternfall-render.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/example.lanternfall.lanternfall.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian package, installed under /usr. The renderer finds the installed data relative to its
# own directory, and the show's launcher relative to itself, so the prefix is free.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanternfall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "lanternfall developers")
set(CPACK_PACKAGE_CONTACT "${LF_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "98-second real-time audiovisual show")
# Lines of at most 80 characters, as the package's control data wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Opens an OpenGL window, plays its own music track and draws every frame as a
function of the music's playback position: additively blended ribbons,
picture title cards and a black letterbox. Includes lanternfall-render, which
draws any moment of the show, or all of it, as PNG pictures, a YUV4MPEG2
stream or a video, with no display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Its programs are in /usr/bin, not /usr/games: the section of the desktop entry's category.
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time library dependencies come from dpkg-shlibdeps over the installed programs. It cannot
# see what is loaded at run time: the show's window library opens libGL.so.1 (libgl1) for its GL
# context, and both programs need a GL driver, Mesa's for a machine without a vendor's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
# On a Wayland desktop the show's boxes (the start question first) and windows go through
# Xwayland; without it SDL's Wayland boxes run zenity, and without either the show cannot ask.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, xwayland | zenity")
# lanternfall-render --video pipes its output to ffmpeg when asked; nothing else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
include(CPack)
