# The installation folder:
#
#   cmake --install <build> --prefix <dir>
#
# lays out <dir> as the hall expects its working directory: Zanvo1 and Update
# at the top, each game in Game/<name>/<name>, the chess libraries in lib/,
# and the generated pictures, skins, sounds, pages and help files.
#
# A game joins by registering its executable target, from its own build file:
#
#   set_property(GLOBAL APPEND PROPERTY ZANVO_GAMES <target>)
#   # optional: folder and program name when it differs from OUTPUT_NAME
#   set_target_properties(<target> PROPERTIES ZANVO_GAME_NAME Chess)
#   # optional: a folder whose content is copied into Game/<name>/
#   set_target_properties(<target> PROPERTIES ZANVO_GAME_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
#
# With ZANVO_PACKAGE the same folder goes to ${ZANVO_PACKAGED_HALL_DIR} below
# the prefix, as the hall package's read-only copy (cmake/ZanvoPackage.cmake).
#
# Included at the end of the top-level build file, so every target exists.
include_guard(GLOBAL)

set(_hall .)
if(ZANVO_PACKAGE)
  set(_hall ${ZANVO_PACKAGED_HALL_DIR})
endif()

# Programs at the top find the shared libraries in lib/; games, two folders
# down, find them in ../../lib.
foreach(program Zanvo1 Update)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/lib")
    install(TARGETS ${program} RUNTIME DESTINATION ${_hall} COMPONENT hall)
  endif()
endforeach()

foreach(library knightcore knightmind)
  if(TARGET ${library})
    get_target_property(_type ${library} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${library} LIBRARY DESTINATION ${_hall}/lib RUNTIME DESTINATION ${_hall}/lib COMPONENT hall)
    endif()
  endif()
endforeach()

get_property(_games GLOBAL PROPERTY ZANVO_GAMES)
list(REMOVE_DUPLICATES _games)
foreach(game IN LISTS _games)
  if(NOT TARGET ${game})
    message(WARNING "ZANVO_GAMES names ${game}, which is no target; not installed")
    continue()
  endif()
  get_target_property(_name ${game} ZANVO_GAME_NAME)
  if(_name)
    # The hall starts Game/<name>/<name>: the program carries the folder's name.
    set_target_properties(${game} PROPERTIES OUTPUT_NAME ${_name})
  else()
    get_target_property(_name ${game} OUTPUT_NAME)
  endif()
  if(NOT _name)
    set(_name ${game})
  endif()
  set_target_properties(${game} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../../lib")
  install(TARGETS ${game} RUNTIME DESTINATION ${_hall}/Game/${_name} COMPONENT hall)
  get_target_property(_data ${game} ZANVO_GAME_DATA)
  if(_data)
    install(DIRECTORY ${_data}/ DESTINATION ${_hall}/Game/${_name} COMPONENT hall)
  endif()
endforeach()

# Games put in place here count as installed at the catalogue's version, as
# if their own installer had run (only when the folder has a catalogue).
if(TARGET zanvo-record-games)
  install(CODE "
    execute_process(COMMAND \"$<TARGET_FILE:zanvo-record-games>\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_hall}\")
  " COMPONENT hall)
endif()

# The avatar download folders exist from the start.
install(DIRECTORY DESTINATION ${_hall}/avatar COMPONENT hall)
install(DIRECTORY DESTINATION ${_hall}/avatarChat COMPONENT hall)

# Pictures, skins, sounds, pages and help last, so that room pictures follow
# the catalogue (Game/dat/G5.dat) when the folder already has one, and files a
# game ships itself are kept.
if(TARGET zanvo-assets)
  install(CODE "
    set(_zanvo_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_hall}\")
    message(STATUS \"Generating assets in \${_zanvo_dir}\")
    execute_process(COMMAND \"$<TARGET_FILE:zanvo-assets>\" \"\${_zanvo_dir}\"
                    RESULT_VARIABLE _zanvo_rc)
    if(NOT _zanvo_rc EQUAL 0)
      message(FATAL_ERROR \"zanvo-assets failed (\${_zanvo_rc})\")
    endif()
  " COMPONENT hall)
endif()
