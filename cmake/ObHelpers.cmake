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

# Gives each target of ours an include root of its own in the build tree,
# BUILD/include/TARGET, holding a link to every header the target lists, at the
# header's path from the source root ("playback/launcher.h" links to
# SOURCE/playback/launcher.h). A library publishes its root, an executable keeps
# it to itself: so a target sees its own headers and those of the libraries it
# links, and no others, while every include keeps its "folder/file.h" spelling.
# Called once at the end of the top-level CMakeLists.txt, when every target exists.
function(ob_give_include_roots)
  ob_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    elseif(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(scope PUBLIC)
    elseif(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
    else()
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(headers)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.h$" AND NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} NORMALIZE in_tree)
        if(in_tree)
          list(APPEND headers ${source})
        endif()
      endif()
    endforeach()
    if(NOT headers)
      continue()
    endif()
    # Made afresh on every configure, so a header a target no longer lists is gone.
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    foreach(header IN LISTS headers)
      cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      cmake_path(GET relative PARENT_PATH folder)
      file(MAKE_DIRECTORY ${root}/${folder})
      file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()

# Every target defined in DIR and the folders below it.
function(ob_collect_targets out dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ob_collect_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
