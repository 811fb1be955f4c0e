# Processor time of a process's threads, for the measuring scripts.
# thread_ticks PID [NAME]: the sum of utime + stime (clock ticks) of the
# threads named NAME, or of all threads when NAME is empty.
thread_ticks() {
  local pid=$1 name=${2:-} total=0 task comm fields
  for task in /proc/"$pid"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    if [ -n "$name" ] && [ "$comm" != "$name" ]; then continue; fi
    fields=$(sed 's/^.*) //' "$task/stat" 2>/dev/null) || continue
    set -- $fields
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}
