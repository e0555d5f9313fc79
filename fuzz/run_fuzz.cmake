# Runs the fuzzer FUZZER over a fresh copy of its seed corpus, RUNS inputs from a
# fixed seed (at most SECONDS seconds), so that a run gives the same inputs on
# any machine and at any load; every artifact (crash, leak, timeout input)
# lands in WORK, in the build tree (scripts/fuzz.sh runs the fuzzers for hours).
# MAX_LEN: the longest input (default: ORVALT's longest statement and its header).
if(NOT MAX_LEN)
  set(MAX_LEN 32771)
endif()
if(NOT RUNS)
  set(RUNS 20000)
endif()
file(REMOVE_RECURSE ${WORK}/seeds ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus ${WORK}/artifacts)
execute_process(COMMAND ${SEEDS} ${DEMO} ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing the seed corpus failed: ${rc}")
endif()
execute_process(
  COMMAND ${FUZZER}
    -max_total_time=${SECONDS}
    -runs=${RUNS}
    -seed=1
    -max_len=${MAX_LEN}
    -dict=${DICT}
    -timeout=20
    -rss_limit_mb=4096
    -print_final_stats=1
    -artifact_prefix=${WORK}/artifacts/
    ${WORK}/corpus ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(GLOB found ${WORK}/artifacts/*)
  message(FATAL_ERROR "the fuzzer found a problem (exit ${rc}); inputs: ${found}")
endif()
