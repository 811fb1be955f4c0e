# Shared by the repeat scripts: runs the tests that match a filter RUNS
# times and prints one line with the number of failed runs; the exit status
# is 1 when any failed.
# repeat_tests <build dir> <gtest filter> <runs> <what was run>
repeat_tests() {
  local build="$1" filter="$2" runs="$3" label="$4"
  "$build/e2e_tests" --gtest_filter="$filter" --gtest_repeat="$runs" --gtest_brief=1 2>&1 |
    awk -v label="$label" '
      # One result line per failed run, "[  FAILED  ] Name (N ms)", in the
      # brief output too (which prints no "N tests, listed below" summary).
      /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { failed += 1 }
      END { printf "%s; failed runs: %d\n", label, failed + 0; exit failed > 0 }'
}
