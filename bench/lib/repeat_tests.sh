# Shared by the repeat scripts: runs the tests that match a filter RUNS
# times and prints one line with the number of test runs and of failed runs;
# the exit status is 1 when any failed or none ran (a filter that matches
# nothing, a test program that is not there).
# repeat_tests <build dir> <gtest filter> <runs> <what was run>
repeat_tests() {
  local build="$1" filter="$2" runs="$3" label="$4"
  "$build/e2e_tests" --gtest_filter="$filter" --gtest_repeat="$runs" --gtest_brief=1 2>&1 |
    awk -v label="$label" '
      # Each repetition ends with "[==========] N tests from M test suites ran."
      /^\[==========\] [0-9]+ tests? from .* ran\./ { ran += $2 }
      # One result line per failed run, "[  FAILED  ] Name (N ms)", in the
      # brief output too (which prints no "N tests, listed below" summary).
      /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { failed += 1 }
      END {
        printf "%s; test runs: %d; failed runs: %d\n", label, ran + 0, failed + 0
        exit (failed > 0 || ran == 0)
      }'
}
