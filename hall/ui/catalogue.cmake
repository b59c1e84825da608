# Installing a game from the catalogue: download dialog, signed installer,
# installed-games list.
zanvo_add_test(hall_install_tests
  SOURCES tests/ui_test_main.cpp tests/scripted_server.cpp tests/install_test.cpp tests/online_counts_test.cpp
  LIBS zanvo_hall_ui zanvo_test_enet_server zanvo_server_core zanvo_record_client Qt6::Test PkgConfig::HTTPLIB
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZANVO_LIGHT_BROWSER=1")
# The Chess package of the build joins these tests where it is made
# (games/chess).
