# The hall's connection to the login and game servers.
add_library(zanvo_connection STATIC src/client_host.cpp src/server_connection.cpp)
target_include_directories(zanvo_connection PUBLIC include)
target_link_libraries(zanvo_connection PUBLIC
  zanvo_records zanvo_mailbox zanvo_platform PkgConfig::ENET Threads::Threads)

zanvo_add_test(connection_tests
  SOURCES tests/server_connection_test.cpp
  LIBS zanvo_connection zanvo_test_enet_server)
