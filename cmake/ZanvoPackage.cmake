# The Debian packages `zanvo` (the hall, Update, the chess program and its
# libraries, the assets, the launcher and the desktop files) and
# `zanvo-server` (the servers as a service, zanvo-cli, their manual pages):
#
#   cmake -S . -B build-deb -DZANVO_PACKAGE=ON && cmake --build build-deb
#   (cd build-deb && cpack)                      # or scripts/make-packages DIR
#
# With ZANVO_PACKAGE the installation folder of cmake/ZanvoInstall.cmake goes
# to /usr/${ZANVO_PACKAGED_HALL_DIR}, read-only; the launcher copies it into
# each player's data folder. Dependencies come from dpkg-shlibdeps.
#
# Included after cmake/ZanvoInstall.cmake, so every target exists.
include_guard(GLOBAL)

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

# Manual pages from the programs' --help (help2man), gzipped as Debian wants
# them. Built with the programs, so a broken --help shows up in every build
# that has help2man.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(_manpages)
function(zanvo_manpage target section name)
  if(NOT TARGET ${target} OR NOT HELP2MAN OR NOT GZIP)
    return()
  endif()
  set(page ${_gen}/${target}.${section})
  set(include_file ${_pkg}/${target}.h2m)
  set(include_args)
  set(include_deps)
  if(EXISTS ${include_file})
    set(include_args --include=${include_file})
    set(include_deps ${include_file})
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=${section} --name=${name}
            --version-string=${PROJECT_VERSION} ${include_args} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${target} ${include_deps}
    COMMENT "Manual page ${target}(${section})"
    VERBATIM)
  add_custom_target(${target}-manpage ALL DEPENDS ${page}.gz)
  set_property(GLOBAL APPEND PROPERTY ZANVO_MANPAGES "${target};${section};${page}.gz")
endfunction()
zanvo_manpage(zanvo-server 1 "Zanvo game hall servers")
zanvo_manpage(zanvo-cli 1 "scriptable headless Zanvo client")
zanvo_manpage(zanvo 6 "start the Zanvo game hall")

# Desktop icons at the usual sizes, drawn by the asset generator.
set(ZANVO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_icons)
if(TARGET zanvo-assets)
  foreach(size IN LISTS ZANVO_ICON_SIZES)
    set(icon ${_gen}/icons/hicolor/${size}x${size}/apps/zanvo.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/icons/hicolor/${size}x${size}/apps
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:zanvo-assets> --app-icon ${size} ${icon}
      DEPENDS zanvo-assets
      VERBATIM)
    list(APPEND _icons ${icon})
  endforeach()
  add_custom_target(zanvo-icons ALL DEPENDS ${_icons})
endif()

if(NOT ZANVO_PACKAGE)
  return()
endif()

# ---- What the packages hold ------------------------------------------------

# AppStream: the id is the desktop file's name.
set(ZANVO_APP_ID zanvo)
set(ZANVO_HOMEPAGE "https://zanvo.invalid" CACHE STRING "The project's public address (metainfo screenshots)")
configure_file(${_pkg}/zanvo.metainfo.xml.in ${_gen}/${ZANVO_APP_ID}.metainfo.xml @ONLY)

# Each package's changelog (gzipped, no time stamp) and copyright.
foreach(package zanvo zanvo-server)
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION})
  configure_file(${_pkg}/changelog.in ${_gen}/${package}/changelog @ONLY)
  add_custom_command(OUTPUT ${_gen}/${package}/changelog.gz
    COMMAND ${GZIP} -9nkf ${_gen}/${package}/changelog
    DEPENDS ${_gen}/${package}/changelog
    VERBATIM)
  list(APPEND _changelogs ${_gen}/${package}/changelog.gz)
endforeach()
add_custom_target(zanvo-changelogs ALL DEPENDS ${_changelogs})

# zanvo
install(TARGETS zanvo RUNTIME DESTINATION bin COMPONENT hall)
install(FILES ${_pkg}/package-manager-updates DESTINATION ${ZANVO_PACKAGED_HALL_DIR} COMPONENT hall)
install(FILES ${_pkg}/zanvo.desktop DESTINATION share/applications RENAME ${ZANVO_APP_ID}.desktop COMPONENT hall)
install(FILES ${_gen}/${ZANVO_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT hall)
install(DIRECTORY ${_gen}/icons/ DESTINATION share/icons COMPONENT hall)
install(FILES ${_pkg}/copyright ${_gen}/zanvo/changelog.gz DESTINATION share/doc/zanvo COMPONENT hall)

# zanvo-server
install(TARGETS zanvo-server zanvo-cli RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${_pkg}/zanvo-server.conf DESTINATION /etc/zanvo COMPONENT server)
install(FILES ${_pkg}/zanvo-server.service DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${_pkg}/copyright ${_gen}/zanvo-server/changelog.gz DESTINATION share/doc/zanvo-server COMPONENT server)

get_property(_pages GLOBAL PROPERTY ZANVO_MANPAGES)
while(_pages)
  list(POP_FRONT _pages target section page)
  set(component server)
  if(target STREQUAL "zanvo")
    set(component hall)
  endif()
  install(FILES ${page} DESTINATION share/man/man${section} COMPONENT ${component})
endwhile()

# ---- CPack -----------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zanvo)
set(CPACK_PACKAGE_VENDOR "The Zanvo developers")
set(CPACK_PACKAGE_CONTACT "Zanvo Developers <dev@zanvo.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Absolute destinations (/etc, /lib/systemd) land in the package, not on
# the machine that builds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL hall server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_HALL_PACKAGE_NAME zanvo)
set(CPACK_DEBIAN_HALL_PACKAGE_SECTION net)
set(CPACK_COMPONENT_HALL_DESCRIPTION "online game hall for chess and other table games
Zanvo is an online game hall. A player logs in (or plays as a guest, or
creates a free account), picks a game from a catalogue, installs it, enters
a room of 80 tables, sits down and plays against the others at the table,
watches tables, chats, keeps friends and follows scheduled tournaments.
.
This package holds the hall, its chess game with the computer opponent,
and the launcher that keeps each player's settings and downloaded games in
the player's own data folder.")
# The hall's embedded browser and Qt's image plugins are loaded at run time.
set(CPACK_DEBIAN_HALL_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zanvo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "servers of the Zanvo online game hall
The login and game server, the lobby, the chat and friends server and the
vendor web site of a Zanvo game hall, run as the systemd service
zanvo-server with its configuration in /etc/zanvo. The package also holds
zanvo-cli, a scriptable headless client for checking a server.")
# The operator's configuration survives upgrades (dpkg asks on a conflict).
file(WRITE ${_gen}/zanvo-server/conffiles "/etc/zanvo/zanvo-server.conf\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${_gen}/zanvo-server/conffiles)

include(CPack)
