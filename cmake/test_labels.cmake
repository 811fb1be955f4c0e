# CTest labels and timeouts for the GoogleTest cases, which CTest learns only
# after the test executable is built (gtest_discover_tests). Three labels:
#   unit        fast in-process tests
#   e2e         every test that starts an Xvfb or one of the project's programs
#   exhaustive  the number-text tests over every whole number a single holds,
#               every int16/uint16 and millions of other values
# A case is named by its key "Suite.Name": value-parameterised and typed cases
# ("Prefix/Suite.Name/param", "Suite/0.Name") share their pattern's key.

# Cases that run millions of values (seconds each, minutes under sanitizers).
set(EXHAUSTIVE_TEST_KEYS
  whole_number_equivalence_test.SingleMatchesTheReference
  random_single_equivalence_test.SingleMatchesTheReference
  double_equivalence_test.DoubleMatchesTheReference
  integer_equivalence_test.EveryIntegerFormMatchesPrintf
  single_decimal_test.FastConversionsMatchPrintf)

# What a test does that makes it end-to-end: starts an X server or a program.
set(E2E_MARKERS "start_x_session|start_executable_on|[A-Z_]+_EXECUTABLE")

# Timeouts in seconds, per label, before TEST_TIMEOUT_FACTOR.
set(UNIT_TIMEOUT_SECONDS 60)
set(E2E_TIMEOUT_SECONDS 120)
set(EXHAUSTIVE_TIMEOUT_SECONDS 600)

set(IDENTIFIER_EDGE "[^A-Za-z0-9_]")

# e2e_test_keys(<out_var> <test sources...>): the keys of the cases that are
# end-to-end. Every case under tests/e2e/ is. Elsewhere a case is when its
# body, its fixture or a function of its file that it calls (directly or
# through others) names a marker. A file is cut into its top-level blocks:
# a block starts at a line that begins with a letter.
function(e2e_test_keys out_var)
  set(keys)
  set(test_head "^`(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P) *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
  foreach(source ${ARGN})
    file(READ ${source} text)
    # List separators, brackets and escapes would cut the blocks apart;
    # comments could name a marker without using it. A backtick marks the
    # start of each block.
    string(REGEX REPLACE "[][;\\\\`]" " " text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\n([A-Za-z_])" "\n`\\1" text "\n${text}")
    string(REGEX MATCHALL "`[^`]*" blocks "${text}")
    set(pattern "${E2E_MARKERS}")
    if(source MATCHES "/tests/e2e/[^/]*$")
      set(pattern ".")
    endif()
    # Grow the markers by the functions and classes that use them, until
    # no block is added.
    set(helpers)
    set(changed TRUE)
    while(changed)
      set(changed FALSE)
      foreach(block IN LISTS blocks)
        if(block MATCHES "${test_head}")
          continue()
        endif()
        if(NOT block MATCHES "(^|${IDENTIFIER_EDGE})(${pattern})(${IDENTIFIER_EDGE}|$)")
          continue()
        endif()
        set(name "")
        # A class, an alias, a function or a variable.
        if(block MATCHES "^`(class|struct) +([A-Za-z0-9_]+)")
          set(name "${CMAKE_MATCH_2}")
        elseif(block MATCHES "^`using +([A-Za-z0-9_]+) *=")
          set(name "${CMAKE_MATCH_1}")
        elseif(block MATCHES "^`[^\n(=]*[^A-Za-z0-9_]([A-Za-z0-9_]+) *[(=]")
          set(name "${CMAKE_MATCH_1}")
        endif()
        if(name AND NOT name IN_LIST helpers)
          list(APPEND helpers ${name})
          set(pattern "${pattern}|${name}")
          set(changed TRUE)
        endif()
      endforeach()
    endwhile()
    foreach(block IN LISTS blocks)
      if(block MATCHES "${test_head}")
        set(key "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        if(block MATCHES "(^|${IDENTIFIER_EDGE})(${pattern})(${IDENTIFIER_EDGE}|$)")
          list(APPEND keys ${key})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES keys)
  set(${out_var} ${keys} PARENT_SCOPE)
endfunction()

# label_discovered_tests(<test target> <test sources...>): after discovery,
# labels every case of the target and gives it its label's timeout
# (scaled by TEST_TIMEOUT_FACTOR, larger under sanitizers).
function(label_discovered_tests target)
  e2e_test_keys(e2e_keys ${ARGN})
  set(TEST_LIST_VARIABLE ${target}_TESTS)
  set(E2E_TEST_KEYS ${e2e_keys})
  math(EXPR UNIT_TIMEOUT "${UNIT_TIMEOUT_SECONDS} * ${TEST_TIMEOUT_FACTOR}")
  math(EXPR E2E_TIMEOUT "${E2E_TIMEOUT_SECONDS} * ${TEST_TIMEOUT_FACTOR}")
  math(EXPR EXHAUSTIVE_TIMEOUT "${EXHAUSTIVE_TIMEOUT_SECONDS} * ${TEST_TIMEOUT_FACTOR}")
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/label_tests.cmake.in ${labels_script} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
