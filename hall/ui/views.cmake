# The views of the main window: view switching, the embedded game window and
# the web pane, with their tests.
target_sources(zanvo_hall_ui PRIVATE forms/views.cpp forms/game_embed.cpp forms/web_pane.cpp)
target_link_libraries(zanvo_hall_ui PUBLIC zanvo_launch)

zanvo_add_test(hall_views_tests
  SOURCES tests/ui_test_main.cpp tests/views_rules_test.cpp
  LIBS zanvo_hall_ui Qt6::Test
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Each program starts its own Xvfb of the size its tests need; the hall
# embeds through the xcb platform. The test discovery keeps one ENVIRONMENT
# entry only, so the program sets the rest (ZANVO_TEST_SETENV, never
# overriding what the caller set).
if(TARGET zanvo_server_core AND TARGET zanvo_record_client)
  foreach(variant IN ITEMS "game_view;1920x1080x24" "game_view_small_screen;800x600x24")
    list(GET variant 0 name)
    list(GET variant 1 screen)
    zanvo_add_test(hall_${name}_tests
      SOURCES tests/xvfb_test_main.cpp tests/${name}_test.cpp
      LIBS zanvo_hall_ui zanvo_server_core zanvo_record_client zanvo_test_display Qt6::Test
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    target_compile_definitions(hall_${name}_tests PRIVATE
      ZANVO_TESTGAME="$<TARGET_FILE:zanvo_testgame>"
      ZANVO_TEST_SETENV="ZANVO_XVFB_SCREEN=${screen} ZANVO_LIGHT_BROWSER=1")
    target_include_directories(hall_${name}_tests PRIVATE tests)
    add_dependencies(hall_${name}_tests zanvo_testgame)
  endforeach()
else()
  zanvo_test_dropped("hall_game_view_tests" "the reference server library is not part of this build")
endif()

# WebEngine as root runs only without its sandbox: set for this test alone.
if(TARGET Qt6::WebEngineWidgets)
  zanvo_add_test(hall_webpane_tests
    SOURCES tests/xvfb_test_main.cpp tests/web_pane_test.cpp
    LIBS zanvo_hall_ui zanvo_test_display Qt6::Test
    PROPERTIES ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QT_QPA_PLATFORM=xcb")
  target_compile_definitions(hall_webpane_tests PRIVATE
    ZANVO_TEST_SETENV="ZANVO_XVFB_SCREEN=1280x1024x24 QT_QPA_PLATFORM=xcb")
else()
  zanvo_test_dropped("hall_webpane_tests" "Qt6 WebEngineWidgets was not found (qt6-webengine-dev)")
endif()
