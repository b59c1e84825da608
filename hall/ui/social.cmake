# The hall's social side under Xvfb: private talk, friend requests,
# invitations and avatars with the reference server and zanvo-cli as the
# second player.
if(TARGET zanvo_server_core AND TARGET zanvo_record_client AND EXISTS ${CMAKE_SOURCE_DIR}/tools/cli/CMakeLists.txt)
  zanvo_add_test(hall_social_flows_tests
    SOURCES tests/xvfb_test_main.cpp tests/social_flows_test.cpp
    LIBS zanvo_hall_ui zanvo_server_core zanvo_record_client zanvo_test_display Qt6::Test PkgConfig::HTTPLIB
      PkgConfig::XCB
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  target_compile_definitions(hall_social_flows_tests PRIVATE
    ZANVO_TESTGAME="$<TARGET_FILE:zanvo_testgame>"
    ZANVO_CLI="$<TARGET_FILE:zanvo-cli>"
    ZANVO_TEST_SETENV="ZANVO_XVFB_SCREEN=1920x1080x24 ZANVO_LIGHT_BROWSER=1")
  target_include_directories(hall_social_flows_tests PRIVATE tests ${CMAKE_CURRENT_SOURCE_DIR}/../core/tests)
  add_dependencies(hall_social_flows_tests zanvo_testgame zanvo-cli)
endif()
# A premium player's own picture, sent from the web pane by Qt WebEngine
# (which as root runs only without its sandbox) and fetched by zanvo-cli.
if(TARGET hall_social_flows_tests AND TARGET Qt6::WebEngineWidgets)
  zanvo_add_test(hall_avatar_upload_tests
    SOURCES tests/xvfb_test_main.cpp tests/avatar_upload_test.cpp
    LIBS zanvo_hall_ui zanvo_server_core zanvo_record_client zanvo_test_display Qt6::Test
    PROPERTIES ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_QPA_PLATFORM=xcb")
  target_compile_definitions(hall_avatar_upload_tests PRIVATE
    ZANVO_TESTGAME="$<TARGET_FILE:zanvo_testgame>"
    ZANVO_CLI="$<TARGET_FILE:zanvo-cli>"
    ZANVO_TEST_SETENV="ZANVO_XVFB_SCREEN=1920x1080x24")
  target_include_directories(hall_avatar_upload_tests PRIVATE tests)
  add_dependencies(hall_avatar_upload_tests zanvo_testgame zanvo-cli)
elseif(TARGET hall_social_flows_tests)
  zanvo_test_dropped("hall_avatar_upload_tests" "Qt6 WebEngineWidgets was not found (qt6-webengine-dev)")
endif()
