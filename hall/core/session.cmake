# The room model, the room protocol handlers, the tournament clock and the
# session facade (zanvo_session), with their tests.
add_library(zanvo_session STATIC
  src/block_list.cpp
  src/room_model.cpp
  src/resume.cpp
  src/tournament.cpp
  src/messages.cpp
)
target_include_directories(zanvo_session PUBLIC include)
target_link_libraries(zanvo_session PUBLIC zanvo_records zanvo_mailbox zanvo_platform PkgConfig::ENET)

# The facade owns the server connection; it joins once that library exists.
if(TARGET zanvo_connection)
  target_sources(zanvo_session PRIVATE src/session_facade.cpp)
  target_link_libraries(zanvo_session PUBLIC zanvo_connection)
endif()

zanvo_add_test(session_tests
  SOURCES
    tests/session_test_util.cpp
    tests/room_model_test.cpp
    tests/room_protocol_test.cpp
    tests/room_requests_test.cpp
    tests/tournament_test.cpp
  LIBS zanvo_session zanvo_test_enet_server)

if(TARGET zanvo_connection AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/session_e2e_test.cpp)
  target_sources(session_tests PRIVATE tests/session_e2e_test.cpp)
  # The reference server joins the build after this folder; linking a later
  # target is fine.
  target_link_libraries(session_tests PRIVATE zanvo_server_core zanvo_record_client)
else()
  zanvo_test_dropped("session end-to-end tests" "the server connection library is not part of this build")
endif()
