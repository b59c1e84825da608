# Starting the game program and watching its announced window.
add_library(zanvo_launch STATIC src/game_launch.cpp)
target_include_directories(zanvo_launch PUBLIC include)
target_link_libraries(zanvo_launch PUBLIC zanvo_session zanvo_platform Threads::Threads PRIVATE PkgConfig::XCB)

zanvo_add_test(launch_tests SOURCES tests/game_launch_test.cpp LIBS zanvo_launch)
