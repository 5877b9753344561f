# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer targets, each as <name>:<library it drives>, in one list:
# fuzz/ builds fuzz_<name> from fuzz/fuzz_<name>.cpp, the tests give each a
# short pass on fuzz/corpus/<name>/, and scripts/test.sh and scripts/fuzz.sh
# build and run them through the fuzz build's `fuzzers` target and its list
# of names, fuzz/targets.txt.
set(FRASALINDA_FUZZ_TARGETS
  textchannel:platform
  codepage:platform
  stylestore:signature
  quotes:quotes
  signature:signature
  cyclestore:quotes
)

# The names alone.
set(FRASALINDA_FUZZ_TARGET_NAMES)
foreach(entry ${FRASALINDA_FUZZ_TARGETS})
  string(REGEX REPLACE ":.*" "" name ${entry})
  list(APPEND FRASALINDA_FUZZ_TARGET_NAMES ${name})
endforeach()
