# ob_add_test(NAME name SOURCES ... LIBS ... [X11])
# A Qt Test executable run by CTest. Widget tests run on the offscreen platform;
# X11 tests (window messaging, the player window) need DISPLAY, which the test
# script provides with Xvfb.
function(ob_add_test)
  cmake_parse_arguments(T "X11" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ob_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # Each test executable gets a runtime folder of its own, so the per-user
  # sockets that programs open there (the player's close channel, a sound
  # server, a compositor) never meet those of a test running beside it.
  set(runtime_dir ${CMAKE_BINARY_DIR}/test-runtime/${T_NAME})
  file(MAKE_DIRECTORY ${runtime_dir})
  file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Per-user settings likewise stay out of the real user's configuration folder.
  set(config_dir ${CMAKE_BINARY_DIR}/test-config/${T_NAME})
  file(MAKE_DIRECTORY ${config_dir})
  set(env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "OB_APP_DIR=${OB_APP_DIR}"
          "XDG_RUNTIME_DIR=${runtime_dir}"
          "XDG_CONFIG_HOME=${config_dir}")
  if(NOT T_X11)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    set_tests_properties(${T_NAME} PROPERTIES LABELS x11)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()

# Places an executable that belongs to the application folder there.
function(ob_app_folder_executable target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OB_APP_DIR})
endfunction()
